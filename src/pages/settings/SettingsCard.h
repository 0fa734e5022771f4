#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace parvane {

/// The card of every settings pane: a header (the symbol, then the title) in the headline
/// font drawn in the window's accent, then the content items stacked 13 points apart, inset
/// by 16 points on a rounded panel (radius 17) without border, shadow or divider. The accent
/// is the palette's highlight, which the main window sets to its accent, so a new accent
/// recolours the header at once. The title is given already looked up; a pane that must
/// follow a language change makes its cards again.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(const QString& title, const QString& icon, QWidget* parent = nullptr);

    /// Appends one content item (the card takes ownership).
    void add(QWidget* item);
    QString title() const { return title_; }
    QLabel* header() const { return header_; }
    QVBoxLayout* content() const { return column_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintHeader();

    QString title_;
    QString icon_;
    QLabel* symbol_;
    QLabel* header_;
    QVBoxLayout* column_;
};

} // namespace parvane
