#pragma once

#include "display/CaptionFeed.h"
#include "display/DesktopCaptionRow.h"
#include "platform/Defaults.h"
#include "workspace/DisplayOptions.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QToolButton;

namespace parvane {

class PanelResizeGrip;

/// The content of the floating caption panel: a rounded translucent card with a live
/// indicator, three small buttons and the newest two or three captions of the session, each
/// cut to the newest lines that fit. A row opens its full text; the clock button opens the
/// recent rows. All settings are read from the preference store given at creation (the
/// account's store), so edits on the settings pages show at once.
class DesktopCaptionView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> showTranscript;
        std::function<void()> close;
        std::function<void(QSize)> resize;
        std::function<void()> finishResize;
    };

    DesktopCaptionView(CaptionFeed* feed, Defaults store, Callbacks callbacks,
                       QWidget* parent = nullptr);

    /// Compact below 145 points of height.
    bool compact() const { return height() < 145; }
    /// The rows shown (none while the transcript is hidden).
    QList<DesktopCaptionRow> rows() const;
    /// What the caption area shows after the last layout: per row, its primary lines and
    /// original lines.
    struct ShownRow {
        DesktopCaptionRow row;
        QStringList primary;
        QStringList original;
        QRect rect;
    };
    const QList<ShownRow>& shownRows() const { return shown_; }
    QString hint() const; ///< "" while rows are shown

    /// "desktopFontSize" clamped to 14…32 (20 when not finite).
    double translationSize() const;
    /// The original's size for a stored font size.
    static double originalSize(double stored);

    QToolButton* recentButton() const { return recent_; }
    QToolButton* transcriptButton() const { return transcript_; }
    QToolButton* closeButton() const { return close_; }
    PanelResizeGrip* grip() const { return grip_; }
    /// The open popup (row detail or recent rows), or nullptr.
    QWidget* popup() const { return popup_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();
    void layoutCaptions();
    void applyScheme();
    void openDetail(const DesktopCaptionRow& row);
    void openRecent();
    QWidget* fullRow(const DesktopCaptionRow& row, QWidget* parent) const;
    QRect captionArea() const;
    double storedFontSize() const;
    bool dark() const;

    QPointer<CaptionFeed> feed_;
    Defaults store_;
    Callbacks callbacks_;
    QList<DesktopCaptionRow> rows_;
    QList<ShownRow> shown_;
    int originalLines_ = 1;
    int lines_ = 1;
    QLabel* title_;
    QToolButton* recent_;
    QToolButton* transcript_;
    QToolButton* close_;
    PanelResizeGrip* grip_;
    QPointer<QWidget> popup_;
    QPoint pressAt_;
    int pressedRow_ = -1;
    // The pictures of the colour scheme in force, made when its text colour changes: the view
    // is rebuilt and painted on every change of the session, and icons made anew each time
    // would leave fresh copies in Qt's pixmap cache at every paint.
    QColor schemeInk_;
    std::array<QIcon, allCaptionSources.size()> sourceIcons_;

    friend class DesktopCaptionAccessible; // presses rows and places the hint for assistive tools
};

/// The panel's resize grip: dragging asks for the size at the start of the drag plus the
/// mouse movement (right widens, down heightens); releasing finishes the resize. A press on
/// it never moves the window and works while the panel is not active.
class PanelResizeGrip : public QWidget {
    Q_OBJECT
public:
    explicit PanelResizeGrip(QWidget* parent = nullptr);
    std::function<void(QSize)> resize;
    std::function<void()> finish;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF start_;
    QSize size_;
    QIcon drawn_;       ///< the grip's symbol, as last drawn
    QColor drawnColor_; ///< the colour it was drawn in
};

} // namespace parvane
