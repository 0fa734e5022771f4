/*
 * Bundles what one day's summary needs, finding the earlier summary by its SchoolCalendar day key.
 */
#include "records/DailySummaryRequest.h"

#include "records/SchoolCalendar.h"

namespace parvane {

DailySummaryRequest::DailySummaryRequest(Date date, QList<Lesson> lessons,
                                         std::optional<SavedSummary> existing)
    : id(QUuid::createUuid()), date(date), lessons(std::move(lessons)),
      existing(std::move(existing)) {}

DailySummaryRequest DailySummaryRequest::forDay(Date date, QList<Lesson> lessons,
                                                const QList<SavedSummary>& summaries) {
    const QString dayKey = SchoolCalendar::day(date);
    std::optional<SavedSummary> existing;
    // The search stops at the first match, so the list's order decides between several summaries
    // of one day; entries without a day key are passed over.
    for (const SavedSummary& entry : summaries)
        if (entry.dayKey && *entry.dayKey == dayKey) {
            existing = entry;
            break;
        }
    return DailySummaryRequest(date, std::move(lessons), std::move(existing));
}

} // namespace parvane
