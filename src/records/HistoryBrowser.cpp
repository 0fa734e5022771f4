/*
 * Turns one lesson list and a small view state (day, mode, selection) into the rows, sections,
 * calendar days and placeholder of the history page. days() groups the positions of the shown
 * lessons by local day and keeps the result until the list, the trash mode or the zone serial
 * changes; dayRecords(), dayGroups() and the dated rows() read from it. Actions change the state
 * first, let selectionChanged() settle what hangs on the selection, and emit changed last, so a
 * listener that reads back finds a settled state. Code that replaces lessons_ or flips showTrash_
 * must clear days_.valid before that signal.
 */
#include "records/HistoryBrowser.h"

#include "language/LanguageCatalog.h"
#include "platform/Clock.h"
#include "records/SchoolCalendar.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <algorithm>
#include <utility>

namespace parvane {

HistoryFailures HistoryFailures::of(int unreadableLessonFiles, const QString& storeError) {
    HistoryFailures failures;
    if (unreadableLessonFiles >= 1)
        failures.load = L("有 {0} 条历史记录无法读取，原文件仍在本机。", unreadableLessonFiles);
    // With no unreadable files and no store failure both texts are empty and compare equal, which
    // leaves save empty as well.
    if (storeError != failures.load)
        failures.save = storeError;
    return failures;
}

HistoryControls HistoryControls::of(bool pending, bool starting, bool busy,
                                    const QList<Lesson>& dayRecords, const Lesson* record) {
    HistoryControls controls;
    controls.daySummary =
        !pending && std::any_of(dayRecords.begin(), dayRecords.end(),
                                [](const Lesson& lesson) { return lesson.captionCount() > 0; });
    controls.reload = !pending;
    // The null test has to stand before the dereference. Without a record this flag and the three
    // below are off, while the day summary and reload do not depend on one.
    controls.continues = !pending && !busy && record && !record->deletedAt;
    controls.rename = !pending && !busy && record;
    controls.moveToTrash = !pending && record;
    controls.summarize = !starting && record && record->captionCount() > 0;
    return controls;
}

HistoryBrowser::HistoryBrowser(Defaults store, QObject* parent)
    : QObject(parent), store_(std::move(store)), selectedDate_(Clock::current()->now()) {}

void HistoryBrowser::setLessons(const QList<Lesson>& lessons) {
    lessons_ = lessons;
    // The cached days hold positions in the old list, which may be out of range in the new one.
    // They are dropped before the signal because a listener may ask for rows at once.
    days_.valid = false;
    emit changed();
}

bool HistoryBrowser::setOutline(qsizetype position, const QUuid& id,
                                const CaptionOutline& outline) {
    // The id is compared as well as the range: a position taken from an earlier list may still be
    // in range but hold another lesson.
    if (position < 0 || position >= lessons_.size() || lessons_.at(position).id != id)
        return false;
    // The lesson keeps its place, its day and its row: only what its captions come to changes.
    lessons_[position].outline = outline;
    emit outlineChanged(id);
    return true;
}

void HistoryBrowser::setReading(bool reading) {
    if (reading == reading_)
        return;
    reading_ = reading;
    emit changed();
}

QString HistoryRows::headerText(const HistoryRow& row) const {
    return row.title.isEmpty() ? SchoolCalendar::displayDay(row.day) : row.title;
}

// Gives a reference into the cache, so neither it nor a pointer from dayOf() may be kept across a
// call that can rebuild the days.
const HistoryBrowser::Days& HistoryBrowser::days() const {
    const quint64 serial = SchoolCalendar::zoneSerial();
    // The serial is part of the cache key because a change of time zone can move a lesson to
    // another day although the list is the same.
    if (days_.valid && days_.zoneSerial == serial)
        return days_;
    Days made;
    made.zoneSerial = serial;
    made.valid = true;
    for (qsizetype i = 0; i < lessons_.size(); ++i) {
        const Lesson& lesson = lessons_[i];
        // Keeps the lessons whose deleted state matches the mode: deleted ones in the trash, the
        // others outside it.
        if (lesson.deletedAt.has_value() != showTrash_)
            continue;
        ++made.shown;
        // As `calendarDay`, with the zone's serial read once for the list, not once a lesson.
        const LessonDay keys = lesson.dayKeys && lesson.dayKeys->zoneSerial == serial
                                   ? *lesson.dayKeys
                                   : LessonDay::of(lesson.date);
        auto found = made.byDay.constFind(keys.day.toJulianDay());
        if (found == made.byDay.constEnd()) {
            // The size before the append is the position the new day is about to get, so the
            // insert has to come first.
            found = made.byDay.insert(keys.day.toJulianDay(), made.days.size());
            made.days.append(Days::Day{keys, {}});
            made.recorded.insert(keys.start.seconds);
        }
        made.days[*found].lessons.append(i);
    }
    std::sort(made.days.begin(), made.days.end(),
              [](const Days::Day& a, const Days::Day& b) { return a.keys.day > b.keys.day; });
    // Sorting moved the days, so the positions noted while collecting are stale. If 3 May was met
    // before 5 May they had 0 and 1; newest first, 5 May is at 0 and 3 May at 1.
    for (qsizetype i = 0; i < made.days.size(); ++i)
        made.byDay[made.days[i].keys.day.toJulianDay()] = i;
    days_ = std::move(made);
    return days_;
}

const HistoryBrowser::Days::Day* HistoryBrowser::dayOf(const QDate& day) const {
    const Days& all = days();
    const auto found = all.byDay.constFind(day.toJulianDay());
    return found == all.byDay.constEnd() ? nullptr : &all.days[*found];
}

QList<Lesson> HistoryBrowser::shownRecords() const {
    QList<Lesson> shown;
    for (const Lesson& lesson : lessons_)
        if (lesson.deletedAt.has_value() == showTrash_)
            shown.append(lesson);
    return shown;
}

QList<Lesson> HistoryBrowser::dayRecords() const {
    QList<Lesson> records;
    if (const Days::Day* day = dayOf(SchoolCalendar::localDay(selectedDate_)))
        for (const qsizetype i : day->lessons)
            records.append(lessons_[i]);
    return records;
}

QMap<Date, QList<Lesson>> HistoryBrowser::dayGroups() const {
    QMap<Date, QList<Lesson>> groups;
    for (const Days::Day& day : days().days) {
        // The map orders its keys ascending, so the groups run from the oldest day to the newest,
        // the reverse of days().
        QList<Lesson>& group = groups[day.keys.start];
        for (const qsizetype i : day.lessons)
            group.append(lessons_[i]);
    }
    return groups;
}

QSet<double> HistoryBrowser::recordedDays() const {
    return days().recorded;
}

std::optional<Lesson> HistoryBrowser::selectedRecord() const {
    if (!selectedLesson_)
        return std::nullopt;
    // The mode is checked along with the id: a selected lesson that has since been deleted, or has
    // left the list, gives no record although selectedLesson_ still names it.
    for (const Lesson& lesson : lessons_)
        if (lesson.id == *selectedLesson_ && lesson.deletedAt.has_value() == showTrash_)
            return lesson;
    return std::nullopt;
}

bool HistoryBrowser::afternoon(const Lesson& lesson) {
    // Minutes count from midnight, so 720 is 12 × 60: 11:59 gives 719 and is morning, 12:00 gives
    // 720 and is afternoon.
    return lesson.calendarDay().minutes >= 720;
}

HistoryRows HistoryBrowser::rows() const {
    HistoryRows list;
    list.lessons = lessons_;
    list.showDate = showTrash_;
    if (showTrash_) {
        // The trash is one flat run in list order without headers, so it needs no grouping by day.
        for (qsizetype i = 0; i < lessons_.size(); ++i)
            if (lessons_[i].deletedAt)
                list.rows.append(HistoryRow{HistoryRow::record, i, {}, {}});
        return list;
    }
    if (showAllHistory_) {
        const Days& all = days();
        // A history without records says so rather than leaving the list blank.
        if (all.days.isEmpty()) {
            if (!reading_)
                list.rows.append(HistoryRow{HistoryRow::empty, -1, {}, {}});
            return list;
        }
        // One header for each day plus the shown records: 2 days with 5 records between them make
        // 7 rows.
        list.rows.reserve(all.days.size() + all.shown);
        for (const Days::Day& day : all.days) {
            list.rows.append(HistoryRow{HistoryRow::header, -1, day.keys.start, {}});
            for (const qsizetype i : day.lessons)
                list.rows.append(HistoryRow{HistoryRow::record, i, {}, {}});
        }
        return list;
    }
    QList<qsizetype> halves[2];
    if (const Days::Day* day = dayOf(SchoolCalendar::localDay(selectedDate_)))
        for (const qsizetype i : day->lessons)
            halves[afternoon(lessons_[i]) ? 1 : 0].append(i);
    const QString titles[2] = {L("上午"), L("下午")};
    for (int half = 0; half < 2; ++half) {
        // Both headers are added even when the day has no records; an empty half then gets its own
        // empty row.
        list.rows.append(HistoryRow{HistoryRow::header, -1, {}, titles[half]});
        if (halves[half].isEmpty())
            list.rows.append(HistoryRow{HistoryRow::empty, -1, {}, {}});
        for (const qsizetype i : halves[half])
            list.rows.append(HistoryRow{HistoryRow::record, i, {}, {}});
    }
    return list;
}

QList<HistorySection> HistoryBrowser::sections() const {
    if (showTrash_)
        return {HistorySection{QString(), shownRecords(), false}};
    // Built from the rows so that both forms of the list agree. Here rows() begins with a header
    // or consists of a single empty row, and the record case relies on that: back() on a list
    // without sections would be undefined.
    const HistoryRows list = rows();
    QList<HistorySection> sections;
    for (const HistoryRow& row : list.rows) {
        switch (row.kind) {
        case HistoryRow::header:
            sections.append(HistorySection{list.headerText(row), {}, false});
            break;
        case HistoryRow::empty:
            if (sections.isEmpty()) // the every-day list without records
                sections.append(HistorySection{QString(), {}, true});
            sections.back().empty = true;
            break;
        case HistoryRow::record:
            sections.back().records.append(list.lessonOf(row));
            break;
        }
    }
    return sections;
}

QString HistoryBrowser::placeholderTitle() const {
    // Outside the trash the count is not asked for; inside it, shown counts the deleted lessons
    // alone, since days() filters by the mode.
    if (showTrash_ && days().shown == 0)
        return L("没有已删除记录");
    return L("选择一条记录");
}

QString HistoryBrowser::placeholderSymbol() const {
    return showTrash_ ? QStringLiteral("trash") : QStringLiteral("text.alignleft");
}

QString HistoryBrowser::rowDetail(const Lesson& lesson, bool showDate) {
    const LessonDay day = lesson.calendarDay();
    const int m = day.minutes;
    // Splits the minutes of the day and pads both parts: 545 gives 9 and 5, shown as "09:05".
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

QString HistoryBrowser::pairLabel(const Lesson& lesson) {
    // Either code being absent or empty sends the lesson to its stored label.
    if (lesson.sourceLanguage && lesson.targetLanguage && !lesson.sourceLanguage->isEmpty() &&
        !lesson.targetLanguage->isEmpty())
        return LanguageCatalog::pairLabel(*lesson.sourceLanguage, *lesson.targetLanguage);
    return LL(lesson.direction);
}

bool HistoryBrowser::isDayRecord(const QUuid& id) const {
    const Days::Day* day = dayOf(SchoolCalendar::localDay(selectedDate_));
    return day && std::any_of(day->lessons.begin(), day->lessons.end(),
                              [&](qsizetype i) { return lessons_[i].id == id; });
}

void HistoryBrowser::pickDay(Date date) {
    selectedDate_ = date;
    showAllHistory_ = false;
    // Rises on each pick, also when the same day is picked again, which selectedDate_ alone would
    // not show.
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
    // Tests the value after the flip: the selection is at risk just when the list narrows to one
    // day. Going back to all days keeps it.
    if (!showAllHistory_ && selectedLesson_ && !isDayRecord(*selectedLesson_)) {
        selectedLesson_.reset();
        selectionChanged();
    }
    emit changed();
}

void HistoryBrowser::toggleTrash() {
    showTrash_ = !showTrash_;
    days_.valid = false;
    // Noted before the reset, since afterwards it can no longer be told whether a selection ended.
    const bool had = selectedLesson_.has_value();
    selectedLesson_.reset();
    if (had)
        selectionChanged();
    emit changed();
}

void HistoryBrowser::select(std::optional<QUuid> id) {
    if (id == selectedLesson_)
        return;
    // Has to be set before selectionChanged(), which reads the new selection from the member.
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

// Settles what follows from a new selection but emits nothing; the callers do that once their
// whole change is made. Losing the selection also ends the expanded view.
void HistoryBrowser::selectionChanged() {
    if (!selectedLesson_) {
        historyExpanded_ = false;
        return;
    }
    // The calendar follows the selection in the every-day list alone. In the one-day list the
    // chosen day decides what is listed, and the trash is not arranged by day.
    if (!showAllHistory_ || showTrash_)
        return;
    // Read through a const view: the list is shared with the window's and with the rows on
    // screen, and a copy would make every row anew (and lose the list's current row).
    for (const Lesson& lesson : std::as_const(lessons_))
        if (lesson.id == *selectedLesson_ && lesson.deletedAt.has_value() == showTrash_) {
            selectedDate_ = lesson.date; // the calendar turns to the record's day
            return;
        }
}

void HistoryBrowser::showOriginal(const Lesson& lesson) {
    selectedDate_ = lesson.date;
    showAllHistory_ = false;
    // The mode follows the lesson's own deleted state, as selectedRecord() would not find it in
    // the other mode. The cached days are dropped just when the mode really changes.
    if (showTrash_ != lesson.deletedAt.has_value()) {
        showTrash_ = lesson.deletedAt.has_value();
        days_.valid = false;
    }
    const bool changedSelection = selectedLesson_ != lesson.id;
    selectedLesson_ = lesson.id;
    if (changedSelection)
        selectionChanged();
    // Both preferences are written before changed is emitted, so a listener that reads them then
    // gets the new layout and language.
    Preferences::write(store_, Preferences::transcriptLayout, TranscriptLayout::full);
    Preferences::write(store_, Preferences::transcriptLanguage, TranscriptLanguage::original);
    emit changed();
}

} // namespace parvane
