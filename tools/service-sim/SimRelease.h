#pragma once

#include <QString>

namespace parvane::sim {

class NoticesSim;
class UpdatesSim;

/// What the simulator's release status and update feed offer. By default the application's
/// own build, so a person trying the program meets no update notice and a check finds it up to
/// date; asked, the build after it, whose notes say in each of the three interface languages
/// that it is a test release (the service cannot tell which language the application shows).
namespace SimRelease {

/// The notes of the offered release: one line in Simplified Chinese, one in Traditional
/// Chinese and one in English.
QString notes();

/// Makes the status and the feed offer `currentBuild` (the application's build) with no notes,
/// or, when `newer`, `currentBuild` + 1 as `version` with `notes()`.
void offer(NoticesSim& notices, UpdatesSim& updates, qint64 currentBuild, bool newer,
           const QString& version);

} // namespace SimRelease

} // namespace parvane::sim
