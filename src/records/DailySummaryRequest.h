#pragma once

#include "platform/Date.h"
#include "records/Lesson.h"
#include "records/SavedSummary.h"

#include <QList>
#include <QUuid>
#include <optional>

namespace parvane {

/// What the history page's day summary is asked for: the day, its records at the press, and
/// the day's summary saved earlier. Each press makes a new one (a new `id`), so each is a
/// sheet of its own.
struct DailySummaryRequest {
    QUuid id;
    Date date;
    QList<Lesson> lessons;
    std::optional<SavedSummary> existing;

    /// A request with a new random id.
    DailySummaryRequest(Date date, QList<Lesson> lessons, std::optional<SavedSummary> existing);

    /// The request for the day of `date`: `existing` is the first of `summaries` (newest
    /// first) whose day key is that day's.
    static DailySummaryRequest forDay(Date date, QList<Lesson> lessons,
                                      const QList<SavedSummary>& summaries);

    bool operator==(const DailySummaryRequest& other) const { return id == other.id; }
};

} // namespace parvane
