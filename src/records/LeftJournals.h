#pragma once

#include "records/LessonIndex.h"

#include <QString>

/// The caption journals a process left behind when it ended without writing them into their
/// lessons' files.
namespace parvane::LeftJournals {

/// Writes the journals left in `folder` into the files their lessons in `scan` were listed
/// from, updating `index` and the scanned entries, and removes each journal once its lesson's
/// file holds it. A journal some writer holds (see `JournalClaim`: a store recording into it, in
/// this process or another) is still being written and is passed over; whether it is held is
/// decided as it is joined. A journal that cannot be read stays and is counted in
/// `scan.skipped`; one whose lesson is not listed stays as it is. Any thread.
void compact(const QString& folder, LessonIndex& index, LessonIndex::Scan& scan);

} // namespace parvane::LeftJournals
