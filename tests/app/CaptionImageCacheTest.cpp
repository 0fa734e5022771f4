// The shared image cache: strict base64 avatars, file images, the count and cost limits.
#include "widgets/CaptionImageCache.h"

#include "support/NonRegularFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace parvane;

namespace {

// Exercises a process-wide image cache through its static calls, using PNGs made in memory.
// Avatars go in as base64 text and pictures as file paths, and the tests then read back the count,
// the cost and which keys are held. Because the cache outlives each test, the fixture empties it
// on both sides of every case. Together the cases pin down which input is refused, what an entry
// costs and which entry leaves first when a limit is reached.
QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The seed sets the width as well as the colour, so different seeds give different cache keys:
// seed 2 makes a 6 by 4 image.
QString avatarText(int seed) {
    return QString::fromLatin1(png(4 + seed, 4, QColor(seed * 10 % 255, 20, 30)).toBase64());
}

class CaptionImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override { CaptionImageCache::clearForTesting(); }
    void TearDown() override { CaptionImageCache::clearForTesting(); }
};

TEST_F(CaptionImageCacheTest, AvatarFailuresGiveNothingAndCacheNothing) {
    const QString good = avatarText(1);
    // The two damaged rows break a valid text after 8 characters. Qt's default base64 decoding
    // skips characters outside the alphabet and would still yield the picture, so these rows pass
    // only with strict decoding.
    const struct {
        const char* name;
        std::optional<QString> text;
    } rows[] = {
        {"no text", std::nullopt},
        {"empty", QString()},
        {"line break", good.left(8) + QLatin1Char('\n') + good.mid(8)},
        {"foreign character", good.left(8) + QStringLiteral("é") + good.mid(8)},
        {"not an image", QString::fromLatin1(QByteArray("hello, world").toBase64())},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(CaptionImageCache::avatar(row.text));
    }
    EXPECT_EQ(CaptionImageCache::cachedCount(), 0);
}

TEST_F(CaptionImageCacheTest, AvatarIsDecodedOnceAndCostsItsBytes) {
    const QString text = avatarText(2);
    const std::optional<QImage> first = CaptionImageCache::avatar(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(6, 4));
    EXPECT_TRUE(CaptionImageCache::contains(text));
    // The cost is the length of the decoded PNG data, not of the longer base64 text or of the
    // pixels in memory.
    EXPECT_EQ(CaptionImageCache::cachedCost(), QByteArray::fromBase64(text.toLatin1()).size());
    const std::optional<QImage> second = CaptionImageCache::avatar(text);
    ASSERT_TRUE(second);
    // The same decoded image comes back: QImage shares its data, so the keys compare equal.
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    EXPECT_EQ(CaptionImageCache::cachedCount(), 1);
}

TEST_F(CaptionImageCacheTest, SeventeenthImagePushesOutTheLeastRecentlyUsed) {
    QStringList texts;
    for (int i = 0; i < 17; ++i)
        texts << avatarText(i);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(CaptionImageCache::avatar(texts[i]));
    // Images 0 to 15 fill the cache. Using 0 again leaves 1 as the oldest, so adding 16 must drop
    // 1 and keep 0.
    ASSERT_TRUE(CaptionImageCache::avatar(texts[0])); // used again: now the newest
    ASSERT_TRUE(CaptionImageCache::avatar(texts[16]));
    EXPECT_EQ(CaptionImageCache::cachedCount(), 16);
    EXPECT_TRUE(CaptionImageCache::contains(texts[0]));
    EXPECT_FALSE(CaptionImageCache::contains(texts[1]));
    EXPECT_TRUE(CaptionImageCache::contains(texts[16]));
}

TEST_F(CaptionImageCacheTest, CostLimitCountsAvatarBytesOnly) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("mark.png"));
    QImage(512, 512, QImage::Format_ARGB32).save(path);
    ASSERT_TRUE(CaptionImageCache::file(path));
    EXPECT_EQ(CaptionImageCache::cachedCost(), 0);

    // Large, noisy avatars (so the PNG bytes stay large): four of about 2.7 MB exceed 8 MiB.
    auto noisy = [](int seed) {
        QImage image(1000, 800, QImage::Format_ARGB32);
        // A xorshift generator would stay at zero forever if it started there; this start plus a
        // seed of 1 to 4 is never zero.
        quint32 state = 2463534242u + seed;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // Alpha is forced opaque, leaving 24 noisy bits a pixel: 800,000 pixels hold about
                // 2.4 MB that PNG can hardly shrink.
                line[x] = state | 0xff000000u;
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QString::fromLatin1(bytes.toBase64());
    };
    const QStringList texts = {noisy(1), noisy(2), noisy(3), noisy(4)};
    qint64 total = 0;
    for (const QString& text : texts) {
        total += QByteArray::fromBase64(text.toLatin1()).size();
        ASSERT_TRUE(CaptionImageCache::avatar(text));
    }
    // Guards the checks below, which would prove nothing about eviction if the avatars all fitted.
    // Three of about 2.7 MB make 8.1 MB and fit; the fourth pushes out the first.
    ASSERT_GT(total, CaptionImageCache::costLimit);
    EXPECT_LE(CaptionImageCache::cachedCost(), CaptionImageCache::costLimit);
    EXPECT_FALSE(CaptionImageCache::contains(texts.first()));
    EXPECT_TRUE(CaptionImageCache::contains(texts.last()));
    // The file was used before every avatar, yet it stays: at cost 0, dropping it would free
    // nothing.
    EXPECT_TRUE(CaptionImageCache::contains(path));
}

TEST_F(CaptionImageCacheTest, UnreadableFileIsNotCached) {
    QTemporaryDir dir;
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("none.png"));
    EXPECT_FALSE(CaptionImageCache::file(missing));
    const QString text = QDir(dir.path()).filePath(QStringLiteral("text.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing flushes the buffered text, so the cache reads a file that opens but does not decode,
    // despite its suffix.
    file.close();
    EXPECT_FALSE(CaptionImageCache::file(text));
    // A pipe in a picture's place is refused at once, never waited on for a writer.
    const QString pipe = QDir(dir.path()).filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    {
        const support::PipeWatch watch(pipe);
        EXPECT_FALSE(CaptionImageCache::file(pipe));
        EXPECT_FALSE(watch.stalled()) << "the picture's reader waited on the pipe";
    }
    EXPECT_EQ(CaptionImageCache::cachedCount(), 0);
}

} // namespace
