#include "records/LeftJournals.h"

#include "records/JournalClaim.h"
#include "records/LessonJournal.h"
#include "records/RecordFiles.h"
#include "workspace/SystemReason.h"

#include <algorithm>

namespace parvane::LeftJournals {

void compact(const QString& folder, LessonIndex& index, LessonIndex::Scan& scan) {
    const auto names = RecordFiles::list(folder);
    if (!names)
        return;
    QList<Lesson>& lessons = scan.lessons;
    for (const QString& name : names.value()) {
        const std::optional<QUuid> id = LessonJournal::lessonOf(name);
        if (!id)
            continue;
        // The journal joins the file its lesson was listed from, whatever its name.
        const auto entry = std::find_if(lessons.begin(), lessons.end(),
                                        [&](const Lesson& lesson) { return lesson.id == *id; });
        if (entry == lessons.end())
            continue; // a journal without its lesson: nothing to join it to, so it stays
        const QString journal = folder + QLatin1Char('/') + name;
        // Decided now, not from a list taken earlier: a journal some writer holds (another
        // process, or the store of this one) is still being written, and stays its own.
        JournalClaim claim =
            JournalClaim::take(journal, JournalClaim::Access::join, std::chrono::milliseconds(0));
        if (claim.outcome() == JournalClaim::Outcome::busy ||
            claim.outcome() == JournalClaim::Outcome::missing)
            continue;
        const auto records = claim.owned() ? LessonJournal::read(journal)
                                           : RecordResult<QList<Caption>>(RecordError::readFailed(
                                                 journal, SystemReason::of(claim.error())));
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
        claim.remove(journal);
    }
}

} // namespace parvane::LeftJournals
