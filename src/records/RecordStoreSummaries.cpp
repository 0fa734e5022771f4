// The saved-summary half of the record store: the list the archive and history pages show,
// the three ways a report is saved, renaming, regenerating, and the file writer under them.
#include "platform/Clock.h"
#include "records/RecordFiles.h"
#include "records/RecordStore.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"

#include <QSet>
#include <algorithm>

namespace parvane {
namespace {

// The returned pointer points into `list`, so it holds only while that list is alive and
// unchanged; callers that search a list made by `summaries()` keep it in a local for this reason.
// Null when no entry has the id.
const SavedSummary* findSummary(const QList<SavedSummary>& list, const QUuid& id) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const SavedSummary& summary) { return summary.id == id; });
    return found == list.end() ? nullptr : &*found;
}

// The save methods build a fresh record and `writeSummary` replaces the old one whole, so a title
// given through `renameSummary` survives a new save only because it is looked up here first. None
// covers both an unknown id and an entry without such a title.
std::optional<QString> customTitleOf(const QList<SavedSummary>& list, const QUuid& id) {
    const SavedSummary* found = findSummary(list, id);
    return found ? found->customTitle : std::nullopt;
}

} // namespace

// Joins the stored summaries with entries made on the spot from lessons that carry a summary of
// their own. The made entries exist only in the returned list: nothing is written and
// `savedSummaries_` stays as it is.
QList<SavedSummary> RecordStore::summaries() const {
    QSet<QUuid> saved;
    for (const SavedSummary& summary : savedSummaries_)
        saved.insert(summary.id);
    QList<SavedSummary> list = savedSummaries_;
    for (const Lesson& lesson : lessons_) {
        // `saveSummary` stores under the lesson's own id, so a matching id means the stored entry
        // stands for this lesson; without the check the lesson would be listed twice.
        if (!lesson.summary || saved.contains(lesson.id))
            continue;
        const DateRange range = SavedSummary::recordingRange(lesson.captions, lesson.date);
        SavedSummary made;
        made.id = lesson.id;
        made.recordingName = lesson.name;
        made.start = range.lower;
        made.end = range.upper;
        made.lessonIDs = {lesson.id};
        made.report = *lesson.summary;
        list.append(std::move(made));
    }
    // Newest first. Being stable, the sort keeps stored entries ahead of made ones when their
    // dates are equal, since the stored ones were put in first.
    std::stable_sort(list.begin(), list.end(), [](const SavedSummary& a, const SavedSummary& b) {
        return a.sortDate() > b.sortDate();
    });
    return list;
}

// The file is written before the list changes, so a failure at any step leaves `savedSummaries_`
// as it was. Success clears the summary error; on failure only the error is returned, and showing
// it is up to the caller.
RecordResult<void> RecordStore::writeSummary(const SavedSummary& summary) {
    if (const auto prepared = prepareFolder(); !prepared)
        return prepared;
    const QString folder = summaryFolder();
    if (const auto made = RecordFiles::makeFolder(folder, std::nullopt); !made)
        return made;
    const QString path = folder + QLatin1Char('/') + SavedSummary::fileName(summary.id);
    if (const auto written = RecordFiles::writeAtomically(path, summary.encode()); !written)
        return written;
    QList<SavedSummary> updated = savedSummaries_;
    // Replaces by id, with the written entry moving to the end: writing A into A, B, C gives B, C,
    // A.
    updated.removeIf([&](const SavedSummary& other) { return other.id == summary.id; });
    updated.append(summary);
    setSavedSummaries(std::move(updated));
    setSummaryError(QString());
    return {};
}

// The summary takes the lesson's id, so saving again for the same lesson replaces the earlier
// summary instead of adding one. An id not in `lessons_` returns an error before anything is
// written.
RecordResult<QUuid> RecordStore::saveSummary(const SummaryReport& report, const QUuid& lessonId) {
    const auto found = std::find_if(lessons_.begin(), lessons_.end(),
                                    [&](const Lesson& lesson) { return lesson.id == lessonId; });
    if (found == lessons_.end())
        return RecordError::noSuchFile(lessonPath(lessonId));
    const Lesson lesson = *found;
    const Date now = Clock::current().now();
    const DateRange range = SavedSummary::recordingRange(lesson.captions, now);
    SavedSummary summary;
    summary.id = lesson.id;
    summary.recordingName = lesson.name;
    summary.start = range.lower;
    summary.end = range.upper;
    summary.generatedAt = now;
    summary.lessonIDs = {lesson.id};
    summary.report = report;
    summary.customTitle = customTitleOf(savedSummaries_, lesson.id);
    summary.sourceTranscript = SavedSummary::sourceText({lesson});
    if (const auto written = writeSummary(summary); !written) {
        setSummaryError(L("保存摘要失败：{0}", written.error().description()));
        return written.error();
    }
    return lesson.id;
}

// Callers must go on with the returned id: when the session turns out to be exactly one lesson,
// the summary is stored under that lesson's id and `id` goes unused.
RecordResult<QUuid> RecordStore::saveSessionSummary(const SummaryReport& report, const QUuid& id,
                                                    const QString& name,
                                                    const QList<Caption>& sessionCaptions) {
    // The list keeps the order for the exact comparison below; the set answers whether a caption
    // belongs to the session.
    QList<QUuid> sessionIds;
    QSet<QUuid> sessionSet;
    for (const Caption& caption : sessionCaptions) {
        sessionIds.append(caption.id);
        sessionSet.insert(caption.id);
    }
    QList<Lesson> selected;
    for (const Lesson& lesson : lessons_) {
        const bool holds = std::any_of(lesson.captions.begin(), lesson.captions.end(),
                                       [&](const Caption& c) { return sessionSet.contains(c.id); });
        if (holds)
            selected.append(lesson);
    }
    std::stable_sort(selected.begin(), selected.end(),
                     [](const Lesson& a, const Lesson& b) { return a.date < b.date; });

    if (selected.size() == 1) {
        QList<QUuid> lessonIds;
        for (const Caption& caption : selected.first().captions)
            lessonIds.append(caption.id);
        // Both ids and order must match. A lesson with captions 1, 2, 3 and a session of 2, 3
        // differ, so that summary is kept as a session of its own under `id`.
        if (lessonIds == sessionIds)
            return saveSummary(report, selected.first().id);
    }

    // Each lesson is cut down to the session's captions so the stored text covers only what was
    // summarised: a lesson with captions 1 to 5 gives just 4 and 5 to a session of 4, 5, 6.
    QList<Lesson> parts;
    for (const Lesson& lesson : selected) {
        Lesson part = lesson;
        part.captions.clear();
        for (const Caption& caption : lesson.captions)
            if (sessionSet.contains(caption.id))
                part.captions.append(caption);
        parts.append(std::move(part));
    }
    const QString text = SavedSummary::sourceText(parts);

    const Date now = Clock::current().now();
    // Taken from the session's captions rather than from `parts`, so captions that no lesson in
    // the list holds still count towards the range.
    const DateRange range = SavedSummary::recordingRange(sessionCaptions, now);
    SavedSummary summary;
    summary.id = id;
    summary.recordingName = name.isEmpty() ? QStringLiteral("实时翻译") : name;
    summary.start = range.lower;
    summary.end = range.upper;
    summary.generatedAt = now;
    for (const Lesson& lesson : selected)
        summary.lessonIDs.append(lesson.id);
    summary.report = report;
    summary.customTitle = customTitleOf(savedSummaries_, id);
    if (!text.isEmpty())
        summary.sourceTranscript = text;
    if (const auto written = writeSummary(summary); !written) {
        setSummaryError(L("保存摘要失败：{0}", written.error().description()));
        return written.error();
    }
    return id;
}

RecordResult<QUuid> RecordStore::saveDailySummary(const SummaryReport& report, Date date,
                                                  const QList<Lesson>& lessons) {
    const QString key = SchoolCalendar::day(date);
    QUuid id;
    // Reusing the id of the day's existing summary makes a second save for that day replace the
    // first. The list is sorted newest first, so the newest match is taken.
    for (const SavedSummary& existing : summaries()) {
        if (existing.dayKey == key) {
            id = existing.id;
            break;
        }
    }
    // A null id means the search found no summary for this day.
    if (id.isNull())
        id = QUuid::createUuid();

    QList<Caption> captions;
    for (const Lesson& lesson : lessons)
        captions.append(lesson.captions);
    QList<Lesson> ordered = lessons;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Lesson& a, const Lesson& b) { return a.date < b.date; });

    const Date now = Clock::current().now();
    const DateRange range = SavedSummary::recordingRange(captions, now);
    SavedSummary summary;
    summary.id = id;
    summary.recordingName = key + QStringLiteral(" · 当天课堂");
    summary.start = range.lower;
    summary.end = range.upper;
    summary.generatedAt = now;
    for (const Lesson& lesson : ordered)
        summary.lessonIDs.append(lesson.id);
    summary.report = report;
    summary.dayKey = key;
    summary.customTitle = customTitleOf(savedSummaries_, id);
    summary.sourceTranscript = SavedSummary::sourceText(lessons);
    if (const auto written = writeSummary(summary); !written) {
        setSummaryError(L("保存摘要失败：{0}", written.error().description()));
        return written.error();
    }
    return id;
}

// A blank title succeeds without writing, so a custom title can be changed here but not removed.
RecordResult<void> RecordStore::renameSummary(const QUuid& id, const QString& title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Searching `summaries()` also finds entries made from a lesson's own summary. Renaming one
    // writes it to a file, and from then on the stored entry takes the made one's place.
    const QList<SavedSummary> list = summaries();
    const SavedSummary* found = findSummary(list, id);
    if (!found)
        return RecordError::noSuchFile(summaryFolder() + QLatin1Char('/') +
                                       SavedSummary::fileName(id));
    SavedSummary renamed = *found;
    renamed.customTitle = trimmed;
    return writeSummary(renamed);
}

// Works on a copy of the existing entry, so the id, title, range and lesson ids carry over; only
// the report, its time and the source transcript are set anew. As with renaming, an entry made
// from a lesson becomes a stored one.
RecordResult<QUuid> RecordStore::regenerateSummary(const QUuid& id, const SummaryReport& report) {
    const QList<SavedSummary> list = summaries();
    const SavedSummary* found = findSummary(list, id);
    if (!found)
        return RecordError::noSuchFile(summaryFolder() + QLatin1Char('/') +
                                       SavedSummary::fileName(id));
    SavedSummary regenerated = *found;
    regenerated.sourceTranscript = regenerated.transcript(lessons_);
    regenerated.report = report;
    regenerated.generatedAt = Clock::current().now();
    if (const auto written = writeSummary(regenerated); !written)
        return written.error();
    return id;
}

} // namespace parvane
