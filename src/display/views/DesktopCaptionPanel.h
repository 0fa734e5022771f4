#pragma once

#include "display/CaptionFeed.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace parvane {

class DesktopCaptionView;

/// The floating caption panel of the live-captions mode: a small frameless window that stays
/// above other windows, never takes the focus, is shown on every workspace where the window
/// manager allows it, and remembers its size per account. Main thread only.
class DesktopCaptionPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
public:
    explicit DesktopCaptionPanel(QObject* parent = nullptr);
    ~DesktopCaptionPanel() override;

    /// Creates the panel on first use (at the stored size, centred 18 points above the bottom
    /// of the screen's available area), else brings the existing one forward unchanged.
    void show(CaptionFeed* feed, std::function<void()> showTranscript);
    /// Takes the panel off screen; it keeps its window and frame for the next `show`.
    void hide();
    /// Resizes within the screen, keeping the top edge (`anchorTop`) or the bottom edge.
    void resize(QSize wanted, bool anchorTop);

    bool visible() const { return visible_; }
    QWidget* window() const { return window_; }
    DesktopCaptionView* view() const { return view_; }
    QSize minimumSize() const { return minimumSize_; }

    /// The screen area the panel is placed in; tests replace it.
    std::function<std::optional<QRect>()> screenArea;

signals:
    void visibleChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveSize();
    void setVisible(bool visible);
    QRect availableArea() const;
    void makeSticky();

    QPointer<QWidget> window_;
    DesktopCaptionView* view_ = nullptr;
    QSize minimumSize_{300, 110};
    bool visible_ = false;
    bool resizing_ = false;
    QTimer resizeEnd_;
};

} // namespace parvane
