#include "widgets/BandedPainting.h"

#include "widgets/RoundedPanel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Where two images differ, for the failure message: the first differing pixel.
std::string firstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QString("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16)
                    .toStdString();
    return "none";
}

QImage canvas(QSize size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(250, 250, 245));
    return image;
}

// The widget's own drawing, without its window background.
QImage rendered(QWidget& widget, qreal ratio) {
    QImage image = canvas(widget.size(), ratio);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

struct BarCase {
    Qt::Orientation orientation;
    QSize size;
    int value;
    bool enabled;
};

class BandedScrollBar : public ::testing::TestWithParam<BarCase> {};

// A scroll bar drawn band by band looks exactly as the application style draws it: the groove,
// the arrows and the handle wherever it stands, short and tall, idle and disabled.
TEST_P(BandedScrollBar, LooksAsTheApplicationStyleDrawsIt) {
    const BarCase c = GetParam();
    QScrollBar plain(c.orientation), banded(c.orientation);
    banded.setStyle(BandedScrollBarStyle::shared());
    for (QScrollBar* bar : {&plain, &banded}) {
        bar->resize(c.size);
        bar->setRange(0, 1000);
        bar->setPageStep(250);
        bar->setValue(c.value);
        bar->setEnabled(c.enabled);
    }
    for (qreal ratio : {1.0, 2.0}) {
        const QImage expected = rendered(plain, ratio);
        const QImage actual = rendered(banded, ratio);
        EXPECT_EQ(actual, expected)
            << "at ratio " << ratio << ": " << firstDifference(actual, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Bars, BandedScrollBar,
                         ::testing::Values(BarCase{Qt::Vertical, {14, 531}, 0, true},
                                           BarCase{Qt::Vertical, {14, 531}, 400, true},
                                           BarCase{Qt::Vertical, {14, 531}, 1000, true},
                                           BarCase{Qt::Vertical, {14, 97}, 500, true},
                                           BarCase{Qt::Vertical, {14, 20}, 500, true},
                                           BarCase{Qt::Vertical, {14, 300}, 300, false},
                                           BarCase{Qt::Horizontal, {400, 14}, 600, true}));

// A rounded panel drawn in bands has the pixels of one antialiased rounded rectangle: corners,
// straight sides and the part between, at both pixel ratios, down to a panel smaller than its
// corners.
TEST(BandedPainting, ARoundedPanelHasThePixelsOfOneRoundedRectangle) {
    const struct {
        QSize size;
        double radius;
    } cases[] = {{{860, 44}, 9}, {{300, 520}, 16}, {{120, 33}, 12}, {{20, 10}, 16}};
    for (const auto& c : cases)
        for (qreal ratio : {1.0, 2.0}) {
            RoundedPanel panel(c.radius);
            panel.resize(c.size);
            const QImage actual = rendered(panel, ratio);

            QImage expected = canvas(c.size, ratio);
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(panelFill(panel.palette()));
            painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(c.size)), c.radius, c.radius);
            painter.end();
            EXPECT_EQ(actual, expected) << c.size.width() << "×" << c.size.height() << " at "
                                        << ratio << ": " << firstDifference(actual, expected);
        }
}

// Drawing that is repeated band by band, clipped to each, gives the pixels of drawing it once:
// antialiased strokes, curves and a composition mode that cuts into what is drawn, also within
// a clip the painter already had.
TEST(BandedPainting, DrawingInBandsGivesThePixelsOfDrawingOnce) {
    const auto draw = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(30, 60, 200), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(40, 40), 27, 27);
        p.drawLine(QPointF(60, 60), QPointF(78, 79));
        QPainterPath cup;
        cup.moveTo(10, 70);
        cup.cubicTo(20, 10, 60, 10, 70, 70);
        p.setBrush(QColor(200, 40, 40, 180));
        p.drawPath(cup);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.drawEllipse(QPointF(40, 50), 8, 8);
    };
    for (qreal ratio : {1.0, 2.0})
        for (bool clipped : {false, true}) {
            QImage expected = canvas({80, 80}, ratio), actual = canvas({80, 80}, ratio);
            QPainter once(&expected), banded(&actual);
            if (clipped) {
                once.setClipRect(QRect(5, 12, 60, 50));
                banded.setClipRect(QRect(5, 12, 60, 50));
            }
            draw(once);
            paintInBands(banded, QRectF(0, 0, 80, 80), [&] { draw(banded); });
            once.end();
            banded.end();
            EXPECT_EQ(actual, expected) << "ratio " << ratio << (clipped ? ", clipped" : "") << ": "
                                        << firstDifference(actual, expected);
        }
}

} // namespace
} // namespace parvane
