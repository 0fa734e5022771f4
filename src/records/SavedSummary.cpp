/*
 * Derives what is shown and stored for one summary record: its title, time span, source text and
 * JSON form. sourceText builds the text from lessons using recordingRange and label, and
 * transcript falls back on it when no frozen text is stored. Encoding and decoding mirror each
 * other field by field, and decoding yields either a whole record or nothing.
 */
#include "records/SavedSummary.h"

#include "records/RecordJson.h"
#include "records/SchoolCalendar.h"
#include "records/TranscriptText.h"
#include "workspace/InterfaceText.h"

#include <QJsonArray>
#include <algorithm>

namespace parvane {
namespace {

// "HH:mm:ss" on the 24-hour clock in the current zone, whatever the interface language.
QString clock(Date date) {
    const QTime local = SchoolCalendar::localDateTime(date).time();
    return QString::asprintf("%02d:%02d:%02d", local.hour(), local.minute(), local.second());
}

} // namespace

QString SavedSummary::title() const {
    return customTitle.value_or(report.title);
}

// Works on a copy, so the report's own title survives in the record beneath a custom one.
SummaryReport SavedSummary::displayReport() const {
    SummaryReport shown = report;
    shown.title = title();
    return shown;
}

QString SavedSummary::transcript(const QList<Lesson>& lessons) const {
    if (sourceTranscript)
        return *sourceTranscript;
    // timeRange() lifts an end that lies before the start up to the start, so the span is never
    // reversed.
    const DateRange range = timeRange();
    QList<Lesson> kept;
    for (const QUuid& lessonId : lessonIDs) {
        const auto found = std::find_if(lessons.begin(), lessons.end(), [&](const Lesson& lesson) {
            return lesson.id == lessonId;
        });
        // A linked lesson that was not passed in is skipped, and the text is built from the rest.
        if (found == lessons.end())
            continue;
        // A caption is judged by its start alone, with both ends included: for a span of 10:00:00
        // to 10:45:00, one starting at 10:45:00 stays and one starting at 10:45:01 goes.
        Lesson limited = *found;
        limited.captions.clear();
        for (const Caption& caption : found->captions)
            if (range.lower <= caption.time && caption.time <= range.upper)
                limited.captions.append(caption);
        if (!limited.captions.isEmpty())
            kept.append(std::move(limited));
    }
    // sourceText sorts by lesson date, so the lessonIDs order survives only between lessons of
    // equal date.
    return sourceText(kept);
}

QString SavedSummary::sourceText(const QList<Lesson>& lessons) {
    // Sorts pointers instead of copying lessons with all their captions; they stay valid because
    // `lessons` outlives this call.
    QList<const Lesson*> ordered;
    ordered.reserve(lessons.size());
    for (const Lesson& lesson : lessons)
        ordered.append(&lesson);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Lesson* a, const Lesson* b) { return a->date < b->date; });
    QStringList blocks;
    for (const Lesson* lesson : ordered) {
        // The span comes from the captions the lesson holds here, so a lesson cut down by the
        // caller is labelled with the shorter span. Without captions the label shows the lesson's
        // date as one instant.
        const QString header = displayLessonName(lesson->name) + QStringLiteral(" · ") +
                               label(recordingRange(lesson->captions, lesson->date));
        blocks.append(header + QLatin1Char('\n') +
                      TranscriptText::paragraph(lesson->captions, lesson->direction,
                                                TranscriptLanguage::original));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

DateRange SavedSummary::recordingRange(const QList<Caption>& captions, Date fallback) {
    if (captions.isEmpty())
        return {fallback, fallback};
    Date lower = captions.first().time;
    Date upper = captions.first().time;
    for (const Caption& caption : captions) {
        lower = std::min(lower, caption.time);
        // An end at or before the start is ignored. Captions 10 to 15 and 12 to 11 give the span
        // 10 to 15: the second counts as ending at 12, and the latest end need not belong to the
        // last caption.
        const Date end =
            caption.endTime && *caption.endTime > caption.time ? *caption.endTime : caption.time;
        upper = std::max(upper, end);
    }
    return {lower, upper};
}

DateRange SavedSummary::lessonRange(const Lesson& lesson, Date fallback) {
    if (lesson.captionsLoaded())
        return recordingRange(lesson.captions, fallback);
    // Without loaded captions the outline must be present, as it is read directly. An outline that
    // counts no captions gives the fallback, as an empty caption list does.
    if (lesson.outline->count == 0)
        return {fallback, fallback};
    return {lesson.outline->first, lesson.outline->last};
}

QString SavedSummary::label(const DateRange& range) {
    const QString startDay = SchoolCalendar::displayDay(range.lower);
    // Compares full instants, not the printed seconds, so a span from 09:00:00.2 to 09:00:00.7
    // still prints as 09:00:00–09:00:00. An end equal to or before the start falls through to the
    // single-instant form.
    if (range.upper > range.lower) {
        if (SchoolCalendar::sameDay(range.lower, range.upper))
            return startDay + QStringLiteral(" · ") + clock(range.lower) + QStringLiteral("–") +
                   clock(range.upper);
        return startDay + QLatin1Char(' ') + clock(range.lower) + QStringLiteral(" – ") +
               SchoolCalendar::displayDay(range.upper) + QLatin1Char(' ') + clock(range.upper);
    }
    return startDay + QStringLiteral(" · ") + clock(range.lower);
}

QString SavedSummary::fileName(const QUuid& id) {
    return uuidString(id) + QStringLiteral(".json");
}

QJsonObject SavedSummary::toJson() const {
    QJsonArray lessons;
    for (const QUuid& lessonId : lessonIDs)
        lessons.append(RecordJson::value(lessonId));
    QJsonObject object;
    object.insert(QLatin1String("id"), RecordJson::value(id));
    object.insert(QLatin1String("recordingName"), recordingName);
    object.insert(QLatin1String("start"), RecordJson::value(start));
    object.insert(QLatin1String("end"), RecordJson::value(end));
    if (generatedAt)
        object.insert(QLatin1String("generatedAt"), RecordJson::value(*generatedAt));
    object.insert(QLatin1String("lessonIDs"), lessons);
    object.insert(QLatin1String("report"), report.toJson());
    if (dayKey)
        object.insert(QLatin1String("dayKey"), *dayKey);
    // Tests presence, not content: an empty title is written too, because title() treats empty and
    // absent differently. The same holds for the source transcript.
    if (customTitle)
        object.insert(QLatin1String("customTitle"), *customTitle);
    if (sourceTranscript)
        object.insert(QLatin1String("sourceTranscript"), *sourceTranscript);
    return object;
}

QByteArray SavedSummary::encode() const {
    return RecordJson::compact(toJson());
}

std::optional<SavedSummary> SavedSummary::fromJson(const QJsonObject& object) {
    RecordJson::Reader reader(object);
    SavedSummary summary;
    summary.id = reader.uuid(QLatin1String("id"));
    summary.recordingName = reader.string(QLatin1String("recordingName"));
    summary.start = reader.date(QLatin1String("start"));
    summary.end = reader.date(QLatin1String("end"));
    summary.generatedAt = reader.optionalDate(QLatin1String("generatedAt"));
    const QJsonArray lessons = reader.array(QLatin1String("lessonIDs"));
    const QJsonObject report = reader.object(QLatin1String("report"));
    summary.dayKey = reader.optionalString(QLatin1String("dayKey"));
    summary.customTitle = reader.optionalString(QLatin1String("customTitle"));
    summary.sourceTranscript = reader.optionalString(QLatin1String("sourceTranscript"));
    // The reader is asked once, after all keys are read; until then the fields filled above may
    // come from missing or mistyped values.
    if (!reader.ok())
        return std::nullopt;
    for (const QJsonValue& value : lessons) {
        // One malformed lesson id rejects the whole record, rather than loading a summary that has
        // silently lost a link.
        const std::optional<QUuid> lessonId = RecordJson::uuidFromValue(value);
        if (!lessonId)
            return std::nullopt;
        summary.lessonIDs.append(*lessonId);
    }
    std::optional<SummaryReport> decoded = SummaryReport::fromJson(report);
    if (!decoded)
        return std::nullopt;
    summary.report = std::move(*decoded);
    return summary;
}

// Bytes that do not parse to a JSON object and objects that fromJson refuses give the same empty
// result, so the caller cannot tell the two apart.
std::optional<SavedSummary> SavedSummary::decode(const QByteArray& bytes) {
    const std::optional<QJsonObject> object = RecordJson::parseObject(bytes);
    if (!object)
        return std::nullopt;
    return fromJson(*object);
}

} // namespace parvane
