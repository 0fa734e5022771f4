#include "platform/Resources.h"

#include "platform/DataFile.h"

#include <QFile>
#include <QFileInfo>

namespace parvane::Resources {
namespace {

// Far above any bundled resource (the largest is a few hundred kilobytes).
constexpr qint64 maximumSize = qint64(64) * 1024 * 1024;

const QLatin1String bundledPrefix(":/resources/");

} // namespace

std::optional<QString> path(const QString& fileName) {
    const QString overrideDir = qEnvironmentVariable("PARVANE_RESOURCE_DIR");
    if (!overrideDir.isEmpty()) {
        // Only a regular file counts: a pipe or a device there is passed over, never opened.
        const QString candidate = overrideDir + QLatin1Char('/') + fileName;
        if (DataFile::isRegularFile(candidate))
            return candidate;
    }
    const QString bundled = bundledPrefix + fileName;
    if (QFileInfo::exists(bundled))
        return bundled;
    return std::nullopt;
}

std::optional<QByteArray> read(const QString& fileName) {
    const std::optional<QString> location = path(fileName);
    if (!location)
        return std::nullopt;
    if (location->startsWith(bundledPrefix)) {
        QFile file(*location);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    // A file on disk is read without blocking, as a regular file only, and within a bound.
    Result<QByteArray, DataFile::Failure> bytes = DataFile::read(*location, maximumSize);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

} // namespace parvane::Resources
