#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace parvane::support {

// Saves a picture of a widget for a person to look at: into $PARVANE_SCREENSHOT_DIR, or the
// system's temporary folder. Returns the path written ("" on failure).
inline QString grabToPng(QWidget* widget, const QString& name) {
    QString folder = qEnvironmentVariable("PARVANE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        folder = QDir::temp().filePath(QStringLiteral("parvane-screenshots"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(path) ? path : QString();
}

} // namespace parvane::support
