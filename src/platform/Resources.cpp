#include "platform/Resources.h"

#include <QFile>
#include <QFileInfo>

namespace parvane::Resources {

std::optional<QString> path(const QString& fileName) {
    const QString overrideDir = qEnvironmentVariable("PARVANE_RESOURCE_DIR");
    if (!overrideDir.isEmpty()) {
        const QString candidate = overrideDir + QLatin1Char('/') + fileName;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    const QString bundled = QStringLiteral(":/resources/") + fileName;
    if (QFileInfo::exists(bundled))
        return bundled;
    return std::nullopt;
}

std::optional<QByteArray> read(const QString& fileName) {
    const std::optional<QString> location = path(fileName);
    if (!location)
        return std::nullopt;
    QFile file(*location);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace parvane::Resources
