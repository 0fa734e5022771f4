#pragma once

#include "platform/Date.h"
#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/SummaryReport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace parvane {

/// A closed span of time, `lower` … `upper`.
struct DateRange {
    Date lower;
    Date upper;

    bool operator==(const DateRange&) const = default;
};

/// One stored AI summary report with what it was made from: the recording or school day it
/// covers, the time span, the lessons behind it and the text that was summarised. One file per
/// record, named by its id in upper case followed by ".json", in the folder "摘要" of the
/// records folder. Keys are the field names; absent optional fields are left out.
struct SavedSummary {
    QUuid id; ///< for a one-lesson summary, that lesson's id
    QString recordingName;
    Date start;
    Date end;
    std::optional<Date> generatedAt; ///< when the report was (re)generated
    QList<QUuid> lessonIDs;          ///< in the order the saving path listed them
    SummaryReport report;
    std::optional<QString> dayKey;           ///< `SchoolCalendar::day` of a school-day summary
    std::optional<QString> customTitle;      ///< a title the user gave
    std::optional<QString> sourceTranscript; ///< the text summarised, frozen when saved

    /// `customTitle` when present (even empty), else the report's title.
    QString title() const;
    /// The report with `title()` as its title.
    SummaryReport displayReport() const;
    /// `generatedAt`, or `start` when absent; the summary list is ordered by it.
    Date sortDate() const { return generatedAt.value_or(start); }
    /// `start` … the later of `start` and `end`.
    DateRange timeRange() const { return {start, std::max(start, end)}; }

    /// The text this summary was made from: `sourceTranscript` when stored (even empty), else
    /// the text of the linked lessons found in `lessons` (in `lessonIDs` order), each limited to
    /// the captions inside `timeRange()`, lessons left without captions dropped.
    QString transcript(const QList<Lesson>& lessons) const;

    /// The text sent for summarising lessons: oldest first, each as its display name, " · ",
    /// the label of its captions' span, a line feed and the paragraph of its original texts;
    /// joined by a blank line. No lessons give "".
    static QString sourceText(const QList<Lesson>& lessons);
    /// From the earliest caption `time` to the latest end (`endTime` when later than `time`,
    /// else `time`); `fallback` … `fallback` without captions.
    static DateRange recordingRange(const QList<Caption>& captions, Date fallback);
    /// The same for a lesson, from its captions or, for a list entry, their outline.
    static DateRange lessonRange(const Lesson& lesson, Date fallback);
    /// The day and clock label of a span: "day · HH:mm:ss–HH:mm:ss" within one day,
    /// "day HH:mm:ss – day HH:mm:ss" across days, "day · HH:mm:ss" for one instant.
    static QString label(const DateRange& range);

    /// The file name of a summary with this id: the id in upper case followed by ".json".
    static QString fileName(const QUuid& id);

    QJsonObject toJson() const;
    QByteArray encode() const;
    /// Needs "id", "recordingName", "start", "end", "lessonIDs" and "report" with their types;
    /// the optional keys may be missing or null; other keys are ignored.
    static std::optional<SavedSummary> fromJson(const QJsonObject& object);
    static std::optional<SavedSummary> decode(const QByteArray& bytes);

    bool operator==(const SavedSummary&) const = default;
};

} // namespace parvane
