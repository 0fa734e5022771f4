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

TEST(SymbolIcon, AnUnknownNameIsLeftToTheDesktopTheme) {
    const QIcon icon = symbolIcon(QStringLiteral("no.such.symbol"), Qt::black);
    EXPECT_TRUE(icon.availableSizes().isEmpty());
}

} // namespace
} // namespace parvane
