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
/// `LessonIndex::scan`, with `progress`), writes the journals nobody holds any more into
/// their lessons (see `LeftJournals`), counts an
/// index file that is not a file, sorts the lessons newest first and stores the index when it
/// changed (only a cache: a failure costs the next load time). A scan that `progress` stopped
/// comes back as it is. Any thread.
RecordResult<LessonIndex::Scan> read(const QString& folder, LessonIndex& index,
                                     const std::function<bool(int, int)>& progress = {});

/// Sets what a store wrote while a worker read `folder` over the worker's list `scanned`: each
/// lesson of `written` takes its entry of `current` (the store's list then) in place of the one
/// read, keeping its place among the lessons of its date, or, new, joins the list; `index`
/// records it as written. The list is sorted newest first again when anything was written.
void keepWritten(const QString& folder, const QSet<QUuid>& written, const QList<Lesson>& current,
                 LessonIndex& index, QList<Lesson>& scanned);

} // namespace parvane::FolderLoad
