/*
 * Holds the summary list in memory and keeps it in step with one file per summary. Loading
 * replaces the list with what the folder yields. The saving methods build a record from lessons
 * and captions, and renaming or regenerating alters a copy of an existing one; all of them end in
 * writeSummary, which changes the list only after the file is written. What callers see is the
 * merged view from summaries(), where reports embedded in lessons stand beside the saved ones.
 * Saving under an id already in use replaces that summary but carries over its custom title.
 */
#include "records/SavedSummaries.h"

#include "platform/Clock.h"
#include "records/RecordFiles.h"
#include "records/RecordFolder.h"
#include "records/RecordStore.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"

#include <QSet>
#include <algorithm>

namespace parvane {

SavedSummaries::SavedSummaries(RecordStore& store) : QObject(&store), store_(store) {}

void SavedSummaries::setList(QList<SavedSummary> summaries) {
    list_ = std::move(summaries);
    emit listChanged();
}

// Emits only on a real change, unlike setList, which emits each time. The text is stored before
// the signal, so a slot reading error() gets the new one.
void SavedSummaries::setError(const QString& text) {
    if (error_ == text)
        return;
    error_ = text;
    emit errorChanged();
}

void SavedSummaries::load() {
    setError(QString());
    const QString summaries = store_.summaryFolder();
    // A missing folder is the normal state before the first save, since writeSummary creates it,
    // so this gives an empty list and no error.
    if (!RecordFiles::exists(summaries)) {
        unreadable_ = 0;
        setList({});
        return;
    }
    RecordFiles::removeStaleSaves(summaries);
    // The follow-up conversations and drafts below it are saved the same way.
    RecordFiles::removeStaleSaves(store_.followUpStore().folder());
    auto loaded = RecordFolder::load<SavedSummary>(summaries);
    // On failure the list and the unreadable count of the previous load stay as they were; only
    // the error text changes.
    if (!loaded) {
        setError(L("读取摘要失败：{0}", loaded.error().description()));
        return;
    }
    RecordFolder::Loaded<SavedSummary> result = std::move(loaded).value();
    // The count is set before setList emits, so a slot on listChanged already reads the number
    // that belongs to the new list.
    unreadable_ = result.skipped;
    setList(std::move(result.records));
    if (result.skipped >= 1)
        setError(L("有 {0} 份摘要无法读取，原文件仍在本机。", result.skipped));
}

namespace {

// The result points into `list` and is null when the id is absent. It must not outlive that list,
// which is why callers keep the value of summaries() in a local first.
const SavedSummary* findSummary(const QList<SavedSummary>& list, const QUuid& id) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&](const SavedSummary& summary) { return summary.id == id; });
    return found == list.end() ? nullptr : &*found;
}

std::optional<QString> customTitleOf(const QList<SavedSummary>& list, const QUuid& id) {
    const SavedSummary* found = findSummary(list, id);
    return found ? found->customTitle : std::nullopt;
}

/// A summary to save under `id`: its name, the time `captions` span, the ids of `lessons` in
/// their order, the report, and the title the user gave the summary saved under `id` before.
SavedSummary made(const QList<SavedSummary>& list, const QUuid& id, const QString& name,
                  const QList<Caption>& captions, const QList<Lesson>& lessons,
                  const SummaryReport& report) {
    // One clock reading serves both as generatedAt and as the span's fallback, so a summary
    // without captions starts, ends and is generated at the same instant.
    const Date now = Clock::current()->now();
    const DateRange range = SavedSummary::recordingRange(captions, now);
    SavedSummary summary;
    summary.id = id;
    summary.recordingName = name;
    summary.start = range.lower;
    summary.end = range.upper;
    summary.generatedAt = now;
    for (const Lesson& lesson : lessons)
        summary.lessonIDs.append(lesson.id);
    summary.report = report;
    // Looked up before the write replaces the old entry; without this, saving a new report for the
    // same id would lose the user's title.
    summary.customTitle = customTitleOf(list, id);
    return summary;
}

QString lessonPath(const RecordStore& store, const QUuid& id) {
    return store.folder() + QLatin1Char('/') + Lesson::fileName(id);
}

} // namespace

QList<SavedSummary> SavedSummaries::summaries() const {
    // A saved summary hides the report embedded in the lesson of the same id, so a lesson is not
    // listed twice.
    QSet<QUuid> saved;
    for (const SavedSummary& summary : list_)
        saved.insert(summary.id);
    QList<SavedSummary> list = list_;
    for (const Lesson& lesson : store_.lessons()) {
        if (!lesson.summary || saved.contains(lesson.id))
            continue;
        // An embedded report has no generation time, so generatedAt stays unset and the entry
        // sorts by its start, which is the lesson's date when there are no captions.
        const DateRange range = SavedSummary::lessonRange(lesson, lesson.date);
        SavedSummary made;
        made.id = lesson.id;
        made.recordingName = lesson.name;
        made.start = range.lower;
        made.end = range.upper;
        made.lessonIDs = {lesson.id};
        made.report = *lesson.summary;
        list.append(std::move(made));
    }
    // With equal dates, saved summaries stay ahead of embedded ones, because those were appended
    // after them.
    std::stable_sort(list.begin(), list.end(), [](const SavedSummary& a, const SavedSummary& b) {
        return a.sortDate() > b.sortDate();
    });
    return list;
}

// Creates the records folder, then the summary folder in it, then the file. Any failure returns
// early with the list and error text untouched, so each caller decides whether to show it.
RecordResult<void> SavedSummaries::writeSummary(const SavedSummary& summary) {
    if (const auto prepared = store_.prepareFolder(); !prepared)
        return prepared;
    const QString folder = store_.summaryFolder();
    if (const auto made = RecordFiles::makeFolder(folder, RecordStore::folderPermissions); !made)
        return made;
    const QString path = folder + QLatin1Char('/') + SavedSummary::fileName(summary.id);
    if (const auto written = RecordFiles::writeAtomically(path, summary.encode()); !written)
        return written;
    // The old entry of this id is dropped and the new one appended, so a rewritten summary moves
    // to the end of list().
    QList<SavedSummary> updated = list_;
    updated.removeIf([&](const SavedSummary& other) { return other.id == summary.id; });
    updated.append(summary);
    setList(std::move(updated));
    setError(QString());
    return {};
}

RecordResult<QUuid> SavedSummaries::saveSummary(const SummaryReport& report,
                                                const QUuid& lessonId) {
    const Lesson* found = store_.find(lessonId);
    if (!found)
        return RecordError::noSuchFile(lessonPath(store_, lessonId));
    // Works on a copy of the store's entry with its captions read in, because the entry in the
    // store's list may hold just their outline.
    const QList<Lesson> loaded = store_.withCaptions(QList<Lesson>{*found});
    if (loaded.isEmpty()) {
        // The empty result carries no reason, so the lesson is read once more to obtain one. If
        // that read succeeds, the file is reported as corrupt.
        const auto stored = store_.readLesson(lessonId);
        const RecordError error =
            stored ? RecordError::corruptFile(lessonPath(store_, lessonId)) : stored.error();
        setError(L("保存摘要失败：{0}", error.description()));
        return error;
    }
    return saveSummary(report, loaded.first());
}

RecordResult<QUuid> SavedSummaries::saveSummary(const SummaryReport& report, const Lesson& sent) {
    // A lesson that has left the store since it was sent gets no summary; this error is returned
    // without touching the error text.
    if (!store_.find(sent.id))
        return RecordError::noSuchFile(lessonPath(store_, sent.id));
    SavedSummary summary = made(list_, sent.id, sent.name, sent.captions, {sent}, report);
    summary.sourceTranscript = SavedSummary::sourceText({sent});
    return saveMade(summary);
}

RecordResult<QUuid> SavedSummaries::saveSessionSummary(const SummaryReport& report, const QUuid& id,
                                                       const QString& name,
                                                       const QList<Caption>& sessionCaptions) {
    // The list keeps order and number for the exact comparison below; the set answers membership
    // quickly.
    QList<QUuid> sessionIds;
    QSet<QUuid> sessionSet;
    for (const Caption& caption : sessionCaptions) {
        sessionIds.append(caption.id);
        sessionSet.insert(caption.id);
    }
    // Only lessons whose captions span a session caption's time can hold it.
    QList<Lesson> candidates;
    for (const Lesson& lesson : store_.lessons()) {
        const CaptionOutline outline = lesson.captionOutline();
        if (outline.count == 0)
            continue;
        const bool overlaps =
            std::any_of(sessionCaptions.begin(), sessionCaptions.end(), [&](const Caption& c) {
                return outline.first <= c.time && c.time <= outline.last;
            });
        if (overlaps)
            candidates.append(lesson);
    }
    QList<Lesson> selected;
    for (const Lesson& lesson : store_.withCaptions(candidates)) {
        // Overlapping in time is not enough: a lesson counts when it holds at least one of the
        // session's caption ids.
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
        // Same ids in the same order. For a session of captions a, b, a lesson holding a, b takes
        // the summary under its own id, while one holding a, b, c does not. Callers must therefore
        // use the returned id, which may differ from `id`.
        if (lessonIds == sessionIds)
            return saveSummary(report, selected.first().id);
    }

    // Each lesson is cut down to the session's captions, so the frozen text leaves out what else
    // the lesson recorded.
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

    SavedSummary summary = made(list_, id, name.isEmpty() ? QStringLiteral("实时翻译") : name,
                                sessionCaptions, selected, report);
    // The text is empty when no lesson holds a session caption. The field then stays absent rather
    // than being stored as an empty transcript.
    if (!text.isEmpty())
        summary.sourceTranscript = text;
    return saveMade(summary);
}

RecordResult<QUuid> SavedSummaries::saveDailySummary(const SummaryReport& report, Date date,
                                                     const QList<Lesson>& dayLessons) {
    const QList<Lesson> lessons = store_.withCaptions(dayLessons);
    const QString key = SchoolCalendar::day(date);
    QUuid id;
    // The day key identifies the day's summary. The list is newest first, so if several carry the
    // same key, the newest is the one overwritten.
    for (const SavedSummary& existing : summaries()) {
        if (existing.dayKey == key) {
            id = existing.id;
            break;
        }
    }
    if (id.isNull())
        id = QUuid::createUuid();

    // Caption order across lessons does not matter here, since they serve only to find the
    // earliest start and latest end.
    QList<Caption> captions;
    for (const Lesson& lesson : lessons)
        captions.append(lesson.captions);
    QList<Lesson> ordered = lessons;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Lesson& a, const Lesson& b) { return a.date < b.date; });

    SavedSummary summary =
        made(list_, id, key + QStringLiteral(" · 当天课堂"), captions, ordered, report);
    summary.dayKey = key;
    // The unsorted list will do, because sourceText sorts by date itself.
    summary.sourceTranscript = SavedSummary::sourceText(lessons);
    return saveMade(summary);
}

// Unlike renameSummary and regenerateSummary, which just return a write failure, this also puts it
// in the error text.
RecordResult<QUuid> SavedSummaries::saveMade(const SavedSummary& summary) {
    if (const auto written = writeSummary(summary); !written) {
        setError(L("保存摘要失败：{0}", written.error().description()));
        return written.error();
    }
    return summary.id;
}

RecordResult<void> SavedSummaries::renameSummary(const QUuid& id, const QString& title) {
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Searches the merged view, so a report that exists only inside a lesson can be renamed too.
    // Writing it creates its own file, which from then on hides the embedded report.
    const QList<SavedSummary> list = summaries();
    const SavedSummary* found = findSummary(list, id);
    if (!found)
        return RecordError::noSuchFile(store_.summaryFolder() + QLatin1Char('/') +
                                       SavedSummary::fileName(id));
    SavedSummary renamed = *found;
    renamed.customTitle = trimmed;
    return writeSummary(renamed);
}

RecordResult<QUuid> SavedSummaries::regenerateSummary(const QUuid& id,
                                                      const SummaryReport& report) {
    const QList<SavedSummary> list = summaries();
    const SavedSummary* found = findSummary(list, id);
    if (!found)
        return RecordError::noSuchFile(store_.summaryFolder() + QLatin1Char('/') +
                                       SavedSummary::fileName(id));
    SavedSummary regenerated = *found;
    // transcript() returns the stored text if there is one; otherwise it rebuilds it from the
    // linked lessons. Storing the result keeps later changes to those lessons from altering it.
    regenerated.sourceTranscript =
        regenerated.transcript(store_.withCaptions(regenerated.lessonIDs));
    regenerated.report = report;
    // The new time moves the summary to its new place in summaries(). Title, span and lesson ids
    // are kept.
    regenerated.generatedAt = Clock::current()->now();
    if (const auto written = writeSummary(regenerated); !written)
        return written.error();
    return id;
}

} // namespace parvane
