#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace parvane::Resources {

/// Reads one of the application's bundled resources by file name ("InterfaceTranslations.json").
/// The files are compiled into the program; a folder named by the environment variable
/// PARVANE_RESOURCE_DIR, when set, is looked in first (tests use it to supply broken files);
/// only a regular file there counts, read without blocking. None when the resource does not
/// exist or cannot be read.
std::optional<QByteArray> read(const QString& fileName);

/// The path to open for a resource that must be a file on disk (a database); none when missing.
std::optional<QString> path(const QString& fileName);

} // namespace parvane::Resources
