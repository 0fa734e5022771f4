#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace parvane {

/// The fill of the live page's rounded panels (the transcript, the mode row): a faint tint of
/// the text colour, so it suits the light and the dark palette alike.
QColor panelFill(const QPalette& palette);

/// A widget drawn on a rounded panel of `panelFill` with the given corner radius; with the
/// fill switched off it draws nothing of its own.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    explicit RoundedPanel(double radius, QWidget* parent = nullptr)
        : QWidget(parent), radius_(radius) {}

    void setFilled(bool filled);
    bool filled() const { return filled_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
    bool filled_ = true;
};

} // namespace parvane
