#include "records/LeftJournals.h"

#include "records/LessonJournal.h"
#include "records/RecordFiles.h"

#include <QFile>
#include <algorithm>
#include <unistd.h>

namespace parvane::LeftJournals {

void compact(const QString& folder, const QSet<QUuid>& open, LessonIndex& index,
             LessonIndex::Scan& scan) {
    const auto names = RecordFiles::list(folder);
    if (!names)
        return;
    QList<Lesson>& lessons = scan.lessons;
    for (const QString& name : names.value()) {
        const std::optional<QUuid> id = LessonJournal::lessonOf(name);
        if (!id || open.contains(*id))
            continue;
        // The journal joins the file its lesson was listed from, whatever its name.
        const auto entry = std::find_if(lessons.begin(), lessons.end(),
                                        [&](const Lesson& lesson) { return lesson.id == *id; });
        if (entry == lessons.end())
            continue; // a journal without its lesson: nothing to join it to, so it stays
        const QString journal = folder + QLatin1Char('/') + name;
        const auto records = LessonJournal::read(journal);
        if (!records) {
            ++scan.skipped; // kept for a later load: its captions are not known
            continue;
        }
        if (!records->isEmpty()) {
            const QString lessonPath = folder + QLatin1Char('/') + entry->file;
            const auto bytes = RecordFiles::read(lessonPath);
            if (!bytes)
                continue;
            std::optional<Lesson> lesson = Lesson::decode(bytes.value());
            if (!lesson || lesson->id != *id)
                continue;
            LessonJournal::apply(lesson->captions, records.value());
            if (!RecordFiles::writeAtomically(lessonPath, lesson->encode()))
                continue;
            lesson->file = entry->file;
            index.update(folder, lesson->file, *lesson);
            *entry = lesson->outlined();
            entry->outline->revision = CaptionOutline::nextRevision();
            scan.changed = true;
        }
        ::unlink(QFile::encodeName(journal).constData());
    }
}

} // namespace parvane::LeftJournals
