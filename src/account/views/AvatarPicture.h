#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace parvane {

/// Turns a chosen picture file into the account's avatar: a file under 12,000,000 bytes,
/// read upright (its orientation mark applied), scaled so its longer side is at most 512
/// pixels, the centred square cut out, encoded as JPEG at quality 85. Decoding is bounded: an
/// image of more than `maxPixels` pixels, or one whose full size would need more than 128 MiB
/// when its format cannot decode smaller, is refused before it is decoded.
/// Main thread or any thread; no state.
namespace AvatarPicture {

inline constexpr qint64 maxFileBytes = 11999999;
inline constexpr int maxSide = 512;
/// 100 megapixels: more than any camera's photo, far less than a picture made to stall us.
inline constexpr qint64 maxPixels = 100'000'000;

/// The scaled, upright picture before cropping; none when it cannot be read.
std::optional<QImage> thumbnail(const QString& path);
/// The same for a picture's bytes.
std::optional<QImage> thumbnail(const QByteArray& bytes);
/// The centred square of an image.
QImage square(const QImage& image);
/// The JPEG bytes of the avatar made from the file; none on any failure.
std::optional<QByteArray> jpeg(const QString& path);
/// Whether the file's picture, by its header, has more than `maxPixels` pixels.
bool tooManyPixels(const QString& path);

} // namespace AvatarPicture

} // namespace parvane
