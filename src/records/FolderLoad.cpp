/*
 * Turns a scan of the records folder into a sorted lesson list, then lets keepWritten() correct
 * that list and the index with what was written meanwhile.
 */
#include "records/FolderLoad.h"

#include "records/LeftJournals.h"
#include "records/RecordFiles.h"

#include <algorithm>

namespace parvane::FolderLoad {

void newestFirst(QList<Lesson>& lessons) {
    std::stable_sort(lessons.begin(), lessons.end(),
                     [](const Lesson& a, const Lesson& b) { return a.date > b.date; });
}

RecordResult<LessonIndex::Scan> read(const QString& folder, LessonIndex& index,
                                     const std::function<bool(int, int)>& progress) {
    RecordFiles::removeStaleSaves(folder);
    auto scan = index.scan(folder, progress);
    // A failed or stopped scan returns before journals are compacted or the index is saved, so
    // nothing is written on the strength of a partial list.
    if (!scan || scan->stopped)
        return scan;
    LeftJournals::compact(folder, index, *scan);
    scan->skipped += LessonIndex::refused(folder) ? 1 : 0;
    newestFirst(scan->lessons);
    if (scan->changed)
        (void)index.save(folder);
    return scan;
}

void keepWritten(const QString& folder, const QSet<QUuid>& written, const QList<Lesson>& current,
                 LessonIndex& index, QList<Lesson>& scanned) {
    for (const QUuid& id : written) {
        const auto own = std::find_if(current.begin(), current.end(),
                                      [&](const Lesson& lesson) { return lesson.id == id; });
        const auto listed = std::find_if(scanned.begin(), scanned.end(),
                                         [&](const Lesson& lesson) { return lesson.id == id; });
        // Written but absent from the store's list, the lesson is gone there, so the worker's
        // entry must not bring it back.
        if (own == current.end()) {
            if (listed != scanned.end())
                scanned.erase(listed);
            continue;
        }
        if (listed != scanned.end())
            *listed = *own;
        else
            scanned.append(*own);
        // A lesson that names no file is indexed under the file name derived from its id.
        index.update(folder, own->file.isEmpty() ? Lesson::fileName(id) : own->file, *own);
    }
    if (!written.isEmpty())
        newestFirst(scanned);
}

} // namespace parvane::FolderLoad
