#include "records/FolderLoad.h"

#include "records/LeftJournals.h"
#include "records/RecordFiles.h"

#include <algorithm>

namespace parvane::FolderLoad {

void newestFirst(QList<Lesson>& lessons) {
    std::stable_sort(lessons.begin(), lessons.end(),
                     [](const Lesson& a, const Lesson& b) { return a.date > b.date; });
}

RecordResult<LessonIndex::Scan> read(const QString& folder, const QSet<QUuid>& open,
                                     LessonIndex& index,
                                     const std::function<bool(int, int)>& progress) {
    RecordFiles::removeStaleSaves(folder);
    auto scan = index.scan(folder, progress);
    if (!scan || scan->stopped)
        return scan;
    LeftJournals::compact(folder, open, index, *scan);
    scan->skipped += LessonIndex::refused(folder) ? 1 : 0;
    newestFirst(scan->lessons);
    if (scan->changed)
        (void)index.save(folder);
    return scan;
}

} // namespace parvane::FolderLoad
