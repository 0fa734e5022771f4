#pragma once

#include "records/LessonIndex.h"

#include <QSet>
#include <QString>
#include <QUuid>

/// The caption journals a process left behind when it ended without writing them into their
/// lessons' files.
namespace parvane::LeftJournals {

/// Writes the journals left in `folder` (those of `open`, which a record store keeps, aside)
/// into the files their lessons in `scan` were listed from, updating `index` and the scanned
/// entries, and removes each journal once its lesson's file holds it. A journal that cannot be
/// read stays and is counted in `scan.skipped`; one whose lesson is not listed stays as it is.
/// Any thread.
void compact(const QString& folder, const QSet<QUuid>& open, LessonIndex& index,
             LessonIndex::Scan& scan);

} // namespace parvane::LeftJournals
