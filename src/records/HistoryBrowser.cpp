#include "records/HistoryBrowser.h"

#include "platform/Clock.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <algorithm>

namespace parvane {

HistoryFailures HistoryFailures::of(int unreadableLessonFiles, const QString& storeError) {
    HistoryFailures failures;
    if (unreadableLessonFiles >= 1)
        failures.load = L("有 {0} 条历史记录无法读取，原文件仍在本机。", unreadableLessonFiles);
    if (storeError != failures.load)
        failures.save = storeError;
    return failures;
}

HistoryControls HistoryControls::of(bool pending, bool busy, const QList<Lesson>& dayRecords,
                                    const Lesson* record) {
    HistoryControls controls;
    controls.daySummary =
        !pending && std::any_of(dayRecords.begin(), dayRecords.end(),
                                [](const Lesson& lesson) { return lesson.captionCount() > 0; });
    controls.reload = !pending;
    controls.continues = !pending && !busy && record && !record->deletedAt;
    controls.rename = !pending && !busy && record;
    controls.moveToTrash = !pending && record;
    controls.summarize = !pending && record && record->captionCount() > 0;
    return controls;
}

HistoryBrowser::HistoryBrowser(Defaults store, QObject* parent)
    : QObject(parent), store_(std::move(store)), selectedDate_(Clock::current()->now()) {}

void HistoryBrowser::setLessons(const QList<Lesson>& lessons) {
    lessons_ = lessons;
    emit changed();
}

QList<Lesson> HistoryBrowser::shownRecords() const {
    QList<Lesson> shown;
    for (const Lesson& lesson : lessons_)
        if (lesson.deletedAt.has_value() == showTrash_)
            shown.append(lesson);
    return shown;
}

QList<Lesson> HistoryBrowser::dayRecords() const {
    const QDate day = SchoolCalendar::localDay(selectedDate_);
    QList<Lesson> records;
    for (const Lesson& lesson : shownRecords())
        if (lesson.calendarDay().day == day)
            records.append(lesson);
    return records;
}

QMap<Date, QList<Lesson>> HistoryBrowser::dayGroups() const {
    QMap<Date, QList<Lesson>> groups;
    for (const Lesson& lesson : shownRecords())
        groups[lesson.calendarDay().start].append(lesson);
    return groups;
}

QSet<double> HistoryBrowser::recordedDays() const {
    QSet<double> days;
    for (const Lesson& lesson : lessons_)
        if (lesson.deletedAt.has_value() == showTrash_)
            days.insert(lesson.calendarDay().start.seconds);
    return days;
}

std::optional<Lesson> HistoryBrowser::selectedRecord() const {
    if (!selectedLesson_)
        return std::nullopt;
    for (const Lesson& lesson : lessons_)
        if (lesson.id == *selectedLesson_ && lesson.deletedAt.has_value() == showTrash_)
            return lesson;
    return std::nullopt;
}

bool HistoryBrowser::afternoon(const Lesson& lesson) {
    return lesson.calendarDay().minutes >= 720;
}

QList<HistorySection> HistoryBrowser::sections() const {
    if (showTrash_)
        return {HistorySection{QString(), shownRecords(), false}};
    if (showAllHistory_) {
        const QMap<Date, QList<Lesson>> groups = dayGroups();
        QList<HistorySection> list;
        // QMap is ascending; the newest day goes first.
        for (auto it = groups.end(); it != groups.begin();) {
            --it;
            list.append({SchoolCalendar::displayDay(it.key()), it.value(), false});
        }
        return list;
    }
    HistorySection morning{L("上午"), {}, false};
    HistorySection afternoonSection{L("下午"), {}, false};
    for (const Lesson& lesson : dayRecords())
        (afternoon(lesson) ? afternoonSection : morning).records.append(lesson);
    morning.empty = morning.records.isEmpty();
    afternoonSection.empty = afternoonSection.records.isEmpty();
    return {morning, afternoonSection};
}

QString HistoryBrowser::placeholderTitle() const {
    if (showTrash_ && shownRecords().isEmpty())
        return L("没有已删除记录");
    return L("选择一条记录");
}

QString HistoryBrowser::placeholderSymbol() const {
    return showTrash_ ? QStringLiteral("trash") : QStringLiteral("text.alignleft");
}

QString HistoryBrowser::rowDetail(const Lesson& lesson, bool showDate) {
    const LessonDay day = lesson.calendarDay();
    const int m = day.minutes;
    const QString time = QString::asprintf("%02d:%02d", m / 60, m % 60);
    if (!showDate)
        return time;
    return SchoolCalendar::dayKey(day.day) + QString::fromUtf8(" · ") + time;
}

QString HistoryBrowser::deletionLine(const Lesson& lesson) {
    if (!lesson.deletedAt)
        return {};
    const int m = SchoolCalendar::minutes(*lesson.deletedAt);
    return L("删除于 ") + SchoolCalendar::day(*lesson.deletedAt) + QLatin1Char(' ') +
           QString::asprintf("%02d:%02d", m / 60, m % 60);
}

bool HistoryBrowser::isDayRecord(const QUuid& id) const {
    const QList<Lesson> records = dayRecords();
    return std::any_of(records.begin(), records.end(),
                       [&](const Lesson& lesson) { return lesson.id == id; });
}

void HistoryBrowser::pickDay(Date date) {
    selectedDate_ = date;
    showAllHistory_ = false;
    ++calendarSelectionEvent_;
    // The pick's reaction: a selection outside the new day ends.
    if (!showTrash_ && selectedLesson_ && !isDayRecord(*selectedLesson_)) {
        selectedLesson_.reset();
        selectionChanged();
    }
    emit changed();
}

void HistoryBrowser::toggleDays() {
    showAllHistory_ = !showAllHistory_;
    if (!showAllHistory_ && selectedLesson_ && !isDayRecord(*selectedLesson_)) {
        selectedLesson_.reset();
        selectionChanged();
    }
    emit changed();
}

void HistoryBrowser::toggleTrash() {
    showTrash_ = !showTrash_;
    const bool had = selectedLesson_.has_value();
    selectedLesson_.reset();
    if (had)
        selectionChanged();
    emit changed();
}

void HistoryBrowser::select(std::optional<QUuid> id) {
    if (id == selectedLesson_)
        return;
    selectedLesson_ = id;
    selectionChanged();
    emit changed();
}

void HistoryBrowser::setExpanded(bool expanded) {
    if (expanded == historyExpanded_)
        return;
    historyExpanded_ = expanded;
    emit changed();
}

void HistoryBrowser::selectionChanged() {
    if (!selectedLesson_) {
        historyExpanded_ = false;
        return;
    }
    if (!showAllHistory_ || showTrash_)
        return;
    for (const Lesson& lesson : shownRecords())
        if (lesson.id == *selectedLesson_) {
            selectedDate_ = lesson.date; // the calendar turns to the record's day
            return;
        }
}

void HistoryBrowser::showOriginal(const Lesson& lesson) {
    selectedDate_ = lesson.date;
    showAllHistory_ = false;
    showTrash_ = lesson.deletedAt.has_value();
    const bool changedSelection = selectedLesson_ != lesson.id;
    selectedLesson_ = lesson.id;
    if (changedSelection)
        selectionChanged();
    Preferences::write(store_, Preferences::transcriptLayout, TranscriptLayout::full);
    Preferences::write(store_, Preferences::transcriptLanguage, TranscriptLanguage::original);
    emit changed();
}

} // namespace parvane
