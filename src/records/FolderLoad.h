#pragma once

#include "records/Lesson.h"
#include "records/LessonIndex.h"
#include "records/RecordError.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>

/// One reading of the records folder as the record store's loads take it into their list,
/// whether on the store's own turn or on a worker.
namespace parvane::FolderLoad {

/// Newest first; lessons of one date in the order given.
void newestFirst(QList<Lesson>& lessons);

/// Removes what interrupted saves left in `folder`, scans it with `index` (see
/// `LessonIndex::scan`, with `progress`), writes the journals a process that ended left into
/// their lessons (those of `open`, which the store keeps, aside; see `LeftJournals`), counts an
/// index file that is not a file, sorts the lessons newest first and stores the index when it
/// changed (only a cache: a failure costs the next load time). A scan that `progress` stopped
/// comes back as it is. Any thread.
RecordResult<LessonIndex::Scan> read(const QString& folder, const QSet<QUuid>& open,
                                     LessonIndex& index,
                                     const std::function<bool(int, int)>& progress = {});

} // namespace parvane::FolderLoad
