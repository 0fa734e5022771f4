/*
 * Carries the timetable page's actions to the stored preference and reports each outcome through
 * the failure line and the changed signal. Edits, removals and imports build a new list from a
 * fresh read of the store and hand it to storeSchedule, the one place that writes. That method
 * holds back while undecodable bytes are stored, until confirmReplace has been called.
 */
#include "records/TimetableModel.h"

#include "records/PeriodRules.h"
#include "records/SchoolCalendar.h"
#include "records/WeeklyTimetable.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <algorithm>

namespace parvane {

TimetableModel::TimetableModel(Defaults store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    // Set directly instead of through setError, as nothing can be connected to changed during
    // construction.
    if (storedUnreadable())
        scheduleError_ = unreadableText();
    connect(store_.notifier(), &DefaultsNotifier::changed, this, [this](const QString& key) {
        if (Preferences::weeklyTimetable.is(key))
            emit changed();
    });
}

QString TimetableModel::unreadableText() {
    return L("已存的课表无法读取，原数据已保留。确认替换后，下一次保存才会覆盖它。");
}

QList<Period> TimetableModel::schedule() const {
    return WeeklyTimetable::schedule(store_);
}

bool TimetableModel::storedUnreadable() const {
    const std::optional<QByteArray> bytes = store_.data(Preferences::weeklyTimetable.name());
    // Absent or empty bytes count as no timetable, so a first store needs no confirmation.
    return bytes && !bytes->isEmpty() && !Period::decodeList(*bytes);
}

void TimetableModel::confirmReplace() {
    replaceConfirmed_ = true;
    // Only the message about unreadable data is cleared; another failure, such as a bad import
    // line, stays visible.
    if (scheduleError_ == unreadableText())
        setError(QString());
    emit changed();
}

bool TimetableModel::storeSchedule(const QList<Period>& periods) {
    if (storedUnreadable() && !replaceConfirmed_) {
        setError(unreadableText());
        return false;
    }
    if (!WeeklyTimetable::storeSchedule(store_, periods)) {
        setError(L("无法保存课表：偏好设置文件无法写入。"));
        return false;
    }
    // One confirmation covers one successful store. A failed write returns earlier and leaves it
    // in force, so the user can try again without confirming anew.
    replaceConfirmed_ = false;
    emit changed();
    return true;
}

QList<TimetableModel::Day> TimetableModel::days() const {
    const QList<Period> stored = schedule();
    QList<Day> list;
    for (int weekday : SchoolCalendar::week) {
        Day day{weekday, {}};
        for (const Period& period : stored)
            if (period.weekday == weekday)
                day.periods.append(period);
        if (day.periods.isEmpty())
            continue;
        // The sort has to be stable to keep equal starts in stored order. Monday periods stored
        // with starts 600 and 480 are listed as 480, 600.
        std::stable_sort(day.periods.begin(), day.periods.end(),
                         [](const Period& a, const Period& b) { return a.from < b.from; });
        list.append(day);
    }
    return list;
}

void TimetableModel::beginAdd() {
    editingPeriod_ = PeriodRules::fresh();
    emit changed();
}

void TimetableModel::beginEdit(const Period& period) {
    editingPeriod_ = period;
    emit changed();
}

void TimetableModel::endEdit() {
    editingPeriod_.reset();
    emit changed();
}

void TimetableModel::saveEdited(const Period& period) {
    // The list is read at this moment, not when the editor opened, so periods stored in between
    // are kept.
    storeSchedule(PeriodRules::savedFirst(period, schedule()));
    editingPeriod_.reset();
    emit changed();
}

void TimetableModel::remove(const QUuid& id) {
    storeSchedule(PeriodRules::removed(id, schedule()));
}

void TimetableModel::importText(const QString& text) {
    // Tested before parsing because schedule gives an empty list for unreadable bytes: the text
    // would be checked against nothing, and a bad line would hide the real obstacle.
    if (storedUnreadable() && !replaceConfirmed_) {
        setError(unreadableText());
        return;
    }
    const auto result = TimetableImport::apply(text, schedule());
    if (!result) {
        showImportError(result.error());
        return;
    }
    // No list means every line was a repeat, blank or the header, so nothing is written. After a
    // failed store the return keeps the message that storeSchedule has set.
    if (result.value() && !storeSchedule(*result.value()))
        return;
    setError(QString());
}

void TimetableModel::importFile(const QString& path) {
    const Result<QString, TimetableImportError> text = TimetableImport::readFile(path);
    if (!text) {
        showImportError(text.error());
        return;
    }
    importText(*text);
}

void TimetableModel::showImportError(const TimetableImportError& error) {
    setError(error.description());
}

void TimetableModel::setError(const QString& text) {
    // An unchanged text emits nothing, so importing the same bad file twice signals only once.
    if (text == scheduleError_)
        return;
    scheduleError_ = text;
    emit changed();
}

} // namespace parvane
