/*
 * Keeps the summaries page's state over the record store: a copy of its summaries, a selection
 * held as an id, and a flag that hides the list. Store signals run reload, which takes a fresh
 * copy and emits changed; setExpanded and select emit the same signal, but only for a real change.
 * Names, linked lessons and transcripts are worked out from the store on request. Renames and
 * regenerations are passed to the store without touching the copy here.
 */
#include "ai/SummaryArchive.h"

#include "platform/DateText.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"

namespace parvane {

SummaryArchive::SummaryArchive(RecordStore& store, ShowOriginal showOriginal, QObject* parent)
    : QObject(parent), store_(&store), showOriginal_(std::move(showOriginal)) {
    entries_ = store_->summaries();
    // Lesson changes matter too, because names and linked lessons shown for an entry are looked up
    // in the lesson list.
    for (auto signal : {&RecordStore::lessonsChanged, &RecordStore::savedSummariesChanged,
                        &RecordStore::summaryErrorChanged})
        connect(store_, signal, this, &SummaryArchive::reload);
}

void SummaryArchive::reload() {
    entries_ = store_->summaries();
    emit changed();
}

void SummaryArchive::setExpanded(bool expanded) {
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    emit changed();
}

void SummaryArchive::select(const std::optional<QUuid>& id) {
    if (id == selectedID_)
        return;
    selectedID_ = id;
    emit changed();
}

void SummaryArchive::appear() {
    if (!selectedID_ && !entries_.isEmpty())
        select(entries_.first().id);
}

// Searches by id on each call and returns a copy, so the result stays valid when reload replaces
// the list.
std::optional<SavedSummary> SummaryArchive::selected() const {
    if (!selectedID_)
        return std::nullopt;
    for (const SavedSummary& entry : entries_)
        if (entry.id == *selectedID_)
            return entry;
    return std::nullopt;
}

QString SummaryArchive::recordingName(const SavedSummary& entry) const {
    // A summary with a day key skips this even when it covers a single lesson, and keeps its day
    // name. When the lesson is no longer in the store, the stored name below is used.
    if (!entry.dayKey && entry.lessonIDs.size() == 1)
        for (const Lesson& lesson : store_->lessons())
            if (lesson.id == entry.lessonIDs.first())
                return displayLessonName(lesson.name);
    if (entry.recordingName == QStringLiteral("实时翻译"))
        return LL(entry.recordingName);
    // A school day's name is made of its day key and a fixed text: outside Simplified Chinese
    // both are written in the interface language.
    const QString daySuffix = QStringLiteral(" · 当天课堂");
    const InterfaceLanguage language = currentInterfaceLanguage();
    if (entry.dayKey && language != InterfaceLanguage::simplified &&
        entry.recordingName == *entry.dayKey + daySuffix) {
        const std::optional<QDate> day = SchoolCalendar::dayFromKey(*entry.dayKey);
        const QString shown = day ? DateText::day(*day, "yMMMd", rawValue(language))
                                  : displayDictionaryText(*entry.dayKey);
        return shown + QStringLiteral(" · ") + L("当天课堂");
    }
    // A live run outside every period is named as the record store names such lessons.
    return displayLessonName(entry.recordingName);
}

QList<Lesson> SummaryArchive::linkedLessons(const SavedSummary& entry) const {
    QList<Lesson> linked;
    for (const QUuid& id : entry.lessonIDs)
        for (const Lesson& lesson : store_->lessons())
            if (lesson.id == id) {
                linked.append(lesson);
                // Stops at the first match, so each id adds at most one lesson, while an id listed
                // twice adds its lesson twice.
                break;
            }
    return linked;
}

QString SummaryArchive::transcript(const SavedSummary& entry) const {
    // Presence decides, not content: a stored text that is empty is still returned, and captions
    // are read only when none was stored.
    if (entry.sourceTranscript)
        return *entry.sourceTranscript;
    return entry.transcript(store_->withCaptions(entry.lessonIDs));
}

RecordResult<void> SummaryArchive::rename(const QUuid& id, const QString& name) {
    return store_->renameSummary(id, name);
}

RecordResult<QUuid> SummaryArchive::regenerate(const QUuid& id, const SummaryReport& report) {
    return store_->regenerateSummary(id, report);
}

void SummaryArchive::showOriginal(const Lesson& lesson) const {
    if (showOriginal_)
        showOriginal_(lesson);
}

} // namespace parvane
