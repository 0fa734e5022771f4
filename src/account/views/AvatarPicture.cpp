/*
 * Turns a picture file into the bytes of a small square JPEG. jpeg() chains the steps: thumbnail()
 * reads, checks and shrinks the picture, square() crops it, and the result is encoded in memory. A
 * failure at any step comes back as an empty optional without a reason, which is why
 * tooManyPixels() exists as a separate question for callers that want to tell an oversized picture
 * from an unreadable one.
 */
#include "account/views/AvatarPicture.h"

#include "platform/DataFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace parvane::AvatarPicture {
namespace {

// At the four bytes a pixel counted below, this allows 33,554,432 pixels. An 8000 by 6000 picture
// would need 192,000,000 bytes, so it passes only when its format can decode at a smaller size.
constexpr qint64 maxDecodedBytes = qint64(128) * 1024 * 1024;

} // namespace

std::optional<QImage> thumbnail(const QString& path) {
    // Only a regular file, opened without blocking, read whole within the limit.
    const Result<QByteArray, DataFile::Failure> bytes = DataFile::read(path, maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return thumbnail(*bytes);
}

std::optional<QImage> thumbnail(const QByteArray& bytes) {
    if (bytes.size() > maxFileBytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // The size comes from the header, before any pixels are decoded, and a format that reports no
    // size is refused. Widening to 64 bits before multiplying keeps large dimensions from
    // overflowing int.
    if (!full.isValid() || full.isEmpty() || qint64(full.width()) * full.height() > maxPixels)
        return std::nullopt;
    const double longer = std::max(full.width(), full.height());
    // A format that cannot decode at a smaller size decodes whole first: bound that.
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
        qint64(full.width()) * full.height() * 4 > maxDecodedBytes)
        return std::nullopt;
    if (longer > maxSide) {
        // A 4000 by 3000 picture gives 0.128 and so 512 by 384. The floor of 1 matters for extreme
        // shapes: at 10000 by 5 the short side would round to 0.
        const double factor = maxSide / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(full.width() * factor))),
                                   std::max(1, int(std::lround(full.height() * factor)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A reader that ignored the scaled size still gives at most 512 pixels.
    if (std::max(image.width(), image.height()) > maxSide)
        image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool tooManyPixels(const QString& path) {
    const Result<QByteArray, DataFile::Failure> bytes = DataFile::read(path, maxFileBytes);
    // An unreadable file is not reported as too large, so the caller goes on to jpeg() and gets
    // its failure there.
    if (!bytes)
        return false;
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    return full.isValid() && qint64(full.width()) * full.height() > maxPixels;
}

QImage square(const QImage& image) {
    const int side = std::min(image.width(), image.height());
    // A 512 by 384 thumbnail yields a side of 384 starting at x 64, y 0; an odd difference rounds
    // down, leaving the extra pixel on the right or bottom.
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

std::optional<QByteArray> jpeg(const QString& path) {
    const std::optional<QImage> scaled = thumbnail(path);
    if (!scaled)
        return std::nullopt;
    const QImage cut = square(*scaled);
    if (cut.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, hence the conversion to an opaque format before saving.
    if (!cut.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace parvane::AvatarPicture
