#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <optional>

class QLabel;
class QPalette;

namespace parvane {

/// The secondary text colour of a palette: the text colour faded towards the background.
QColor fadedTextColor(const QPalette& palette);

/// The small line symbols of the account views, drawn in `color`: "chevron.left",
/// "chevron.right", "exclamationmark.circle", "key", "envelope", "person.crop.circle.fill".
QPixmap accountSymbol(const QString& name, const QColor& color, int size);

/// An image sent by the service as standard base64: strict (no line breaks or other foreign
/// characters, padded to whole groups), read with its own orientation applied, refused when
/// it is not an image or larger than 4096 × 4096.
std::optional<QImage> imageFromBase64(const QString& base64);

/// The primary button of a form: filled with the text colour and spanning its column, with a
/// small spinning indicator before the title while `busy`.
class PrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool busy_ = false;
    int angle_ = 0;
    QTimer spin_;
};

/// One choice of a list of ways on: an icon, a title over a detail line and a chevron, on a
/// faint rounded panel; the whole row is the button.
class ChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    ChoiceRow(const QString& title, const QString& detail, const QString& icon,
              QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString detail_;
    QString icon_;
};

} // namespace parvane
