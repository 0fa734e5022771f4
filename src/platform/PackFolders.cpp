/*
 * Builds the pack folder paths and judges whether a path or name stays within bounds. The folder
 * functions only join strings, while isInside resolves both sides against the file system, so its
 * answer holds for the moment of the call and may change when links do.
 */
#include "platform/PackFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace parvane::PackFolders {

QString root() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Parvane/Packs");
}

QString speech() {
    return root() + QStringLiteral("/Speech");
}

QString translation() {
    return root() + QStringLiteral("/Translation");
}

QString staging() {
    return root() + QStringLiteral("/.staging");
}

namespace {
// The canonical form of the longest existing leading part, with the rest appended cleanly.
QString resolved(const QString& path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Moves missing trailing parts into rest: for "/a/b/c/d" with only "/a/b" present, existing
    // ends as "/a/b" and rest as "/c/d".
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}
} // namespace

bool isInside(const QString& path, const QString& folder) {
    const QString inner = resolved(path);
    const QString outer = resolved(folder);
    // The added slash keeps a sibling such as "/Packs-old" from counting as inside "/Packs".
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

bool isPlainName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace parvane::PackFolders
