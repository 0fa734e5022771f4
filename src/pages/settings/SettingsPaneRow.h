#pragma once

#include <QAbstractButton>
#include <QString>

namespace parvane {

/// One row of the settings page's pane column: the pane's symbol and title, inset 9 points
/// left and right and 8 at top and bottom, on a rounded rectangle (radius 7) filled with the
/// accent at 15 % while the row's pane is selected. The whole rectangle takes the clicks.
class SettingsPaneRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingsPaneRow(const QString& icon, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    /// The symbol name the row draws in front of its title.
    const QString& icon() const { return icon_; }

    /// Takes the height its title needs at `width`: a title too long for the column wraps
    /// onto a second line rather than being cut.
    void fitTo(int width);
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// A press never unmarks the row by itself: the page marks the selected pane.
    void nextCheckState() override {}

private:
    QString icon_;
    bool selected_ = false;
};

} // namespace parvane
