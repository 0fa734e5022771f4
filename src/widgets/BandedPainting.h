#pragma once

#include <QProxyStyle>
#include <functional>

class QAbstractScrollArea;
class QPainter;

namespace parvane {

// Qt 6.4's raster engine splits a fill of 96 or more spans (a span is a run of pixels on one
// row; an antialiased edge adds several a row) into pieces for the global thread pool and waits
// for them on the painting thread. The fill itself takes microseconds, but on a busy machine
// the pool's threads may wait milliseconds to be scheduled, all that time with the main thread
// stopped. Drawing a tall area in bands of a few rows keeps every fill on the painting thread;
// the pixels are the same. Main thread.

/// The device rows of one band of antialiased drawing: few enough that no fill in it reaches
/// 96 spans, even where antialiased strokes cross a row several times.
inline constexpr int paintBandRows = 8;

/// Calls `draw` once for each band of `area` (in the painter's coordinates, without rotation),
/// clipped to that band and the painter's clip. For drawing that sets no clip of its own.
void paintInBands(QPainter& painter, const QRectF& area, const std::function<void()>& draw);

/// Fills `rect` with rounded corners of `radius` in the painter's brush, antialiased, without
/// an outline: the rows of the corners band by band, the straight part between them in
/// stripes of plain rectangles.
void fillRoundedRectInBands(QPainter& painter, const QRectF& rect, double radius);

/// A style that draws scroll bars band by band and everything else as the application style
/// does. The style's own drawing of a scroll bar may set its own clip, so each band is drawn
/// into an image of that band's height, which no fill can overrun, and the images are laid on
/// the bar in turn.
///
/// The style may also lay a vertical bar over the right edge of its area's viewport instead of
/// narrowing the viewport: the content then keeps its width whether the bar shows or not, and
/// is not laid out again when it grows long enough to scroll.
class BandedScrollBarStyle : public QProxyStyle {
public:
    /// The one instance for bars beside the content, and the one for bars over it, both over
    /// the application style.
    static BandedScrollBarStyle* shared(bool overContent = false);

    /// Rows of one band of a scroll bar: the bar's pieces are plain rectangles, two spans a row
    /// at most.
    static constexpr int rows = 32;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    explicit BandedScrollBarStyle(bool overContent);

    const bool overContent_;
};

/// Gives both scroll bars of `area` the banded style. With `overContent`, the vertical bar lies
/// over the viewport's right edge; the content leaves room for it (`scrollBarRoom`).
void drawScrollBarsInBands(QAbstractScrollArea* area, bool overContent = false);

/// The width a vertical bar over the content of `area` covers.
int scrollBarRoom(QAbstractScrollArea* area);

} // namespace parvane
