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
class BandedScrollBarStyle : public QProxyStyle {
public:
    /// The one instance, over the application style.
    static BandedScrollBarStyle* shared();

    /// Rows of one band of a scroll bar: the bar's pieces are plain rectangles, two spans a row
    /// at most.
    static constexpr int rows = 32;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    BandedScrollBarStyle();
};

/// Gives both scroll bars of `area` the banded style.
void drawScrollBarsInBands(QAbstractScrollArea* area);

} // namespace parvane
