#pragma once

#include <QString>

namespace parvane::PackFolders {

/// Where downloaded language packs live: "Parvane/Packs" in the user's data home (the folder
/// that stands for Application Support). Packs belong to the computer's user, not to one
/// account. Creates nothing.
QString root();
/// "<root>/Speech": one folder per speech locale, named by its BCP-47 code.
QString speech();
/// "<root>/Translation": one folder per translation pack, named by its pack id.
QString translation();
/// "<root>/.staging": downloads and unpacked archives before they are moved into place.
QString staging();

/// Whether `path`, after resolving "..", ".", and symbolic links of the parts that exist, lies
/// inside `folder` (or is `folder` itself).
bool isInside(const QString& path, const QString& folder);

/// Whether `name` can be one folder or file name: not empty, not "." or "..", no "/" or "\",
/// no control characters.
bool isPlainName(const QString& name);

} // namespace parvane::PackFolders
