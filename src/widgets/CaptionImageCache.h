#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace parvane {

/// The process-wide cache of decoded images: account avatars that arrive as base64 text and
/// image files read from disk, so a redraw neither decodes nor reads them again. It keeps at
/// most 16 images and 8 MiB of avatar bytes (a file image costs nothing); past a limit the
/// least recently used entries go first. A failure (no text, bad base64, bytes or a file that
/// is no image) gives no image and stores nothing, so a later call tries again.
/// Main thread only.
namespace CaptionImageCache {

inline constexpr int countLimit = 16;
inline constexpr qint64 costLimit = 8 * 1024 * 1024;

/// The avatar of base64 text (strict: any character outside the alphabet, line breaks
/// included, fails), keyed by the text itself.
std::optional<QImage> avatar(const std::optional<QString>& base64);
/// The image of a file, keyed by its path; read with the file's own orientation applied.
std::optional<QImage> file(const QString& path);

/// What the cache holds now (tests).
int cachedCount();
qint64 cachedCost();
bool contains(const QString& key);
void clearForTesting();

} // namespace CaptionImageCache

} // namespace parvane
