#include "widgets/SymbolIcon.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace parvane {
namespace {

// Pixels the symbol painted at the given scale.
int paintedPixels(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 0;
    return painted;
}

class SymbolIconNames : public ::testing::TestWithParam<const char*> {};

// Every name the views use is drawn by the one symbol set, in the colour asked for, at both
// scales.
TEST_P(SymbolIconNames, EachNameIsDrawn) {
    const QIcon icon = symbolIcon(QString::fromLatin1(GetParam()), QColor(200, 40, 40), 16);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().size(), 2);
    EXPECT_GT(paintedPixels(icon, 16), 10);
    EXPECT_GT(paintedPixels(icon, 32), 20);
}

INSTANTIATE_TEST_SUITE_P(Actions, SymbolIconNames,
                         ::testing::Values("trash", "play.fill", "pencil", "doc.on.doc",
                                           "square.and.arrow.down", "plus", "chevron.left",
                                           "chevron.right", "arrow.clockwise",
                                           "list.bullet.rectangle", "calendar", "mic",
                                           "xmark.circle.fill", "bubble.left.and.bubble.right"));

// An icon is drawn once per name, colour and size and then handed out again; another colour or
// size is its own icon, drawn in that colour.
TEST(SymbolIcon, EachDrawnIconIsKeptByNameColourAndSize) {
    const QColor red(200, 40, 40);
    const QColor blue(40, 40, 200);
    const QIcon first = symbolIcon(QStringLiteral("gearshape"), red, 16);
    EXPECT_EQ(symbolIcon(QStringLiteral("gearshape"), red, 16).cacheKey(), first.cacheKey());
    const QIcon other = symbolIcon(QStringLiteral("gearshape"), blue, 16);
    EXPECT_NE(other.cacheKey(), first.cacheKey());
    EXPECT_NE(symbolIcon(QStringLiteral("gearshape"), red, 18).cacheKey(), first.cacheKey());
    EXPECT_NE(symbolIcon(QStringLiteral("calendar"), red, 16).cacheKey(), first.cacheKey());
    // The kept icon shows the colour it was asked for.
    auto strongest = [](const QIcon& icon) {
        const QImage image = icon.pixmap(QSize(16, 16)).toImage();
        QColor best;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!best.isValid() || image.pixelColor(x, y).alpha() > best.alpha())
                    best = image.pixelColor(x, y);
        return best;
    };
    EXPECT_GT(strongest(first).red(), strongest(first).blue());
    EXPECT_GT(strongest(other).blue(), strongest(other).red());
    // A colour that differs only in its transparency is another icon.
    QColor faded = red;
    faded.setAlphaF(0.5f);
    EXPECT_NE(symbolIcon(QStringLiteral("gearshape"), faded, 16).cacheKey(), first.cacheKey());
}

TEST(SymbolIcon, AnUnknownNameIsLeftToTheDesktopTheme) {
    const QIcon icon = symbolIcon(QStringLiteral("no.such.symbol"), Qt::black);
    EXPECT_TRUE(icon.availableSizes().isEmpty());
}

} // namespace
} // namespace parvane
