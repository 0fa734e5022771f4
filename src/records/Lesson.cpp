/*
 * Makes lessons, turns them into record text and back, and derives the short forms that lists use.
 * Writing goes through one function, which encode and toJson share, while decoding is left to
 * LessonReader. An outlined lesson carries a caption outline and day keys in place of its
 * captions; the day keys hold only for the zone serial they were made under.
 */
#include "records/Lesson.h"

#include "platform/Clock.h"
#include "records/JsonWriter.h"
#include "records/LessonReader.h"
#include "records/RecordJson.h"
#include "records/SchoolCalendar.h"

#include <QJsonDocument>
#include <algorithm>
#include <atomic>

namespace parvane {

Lesson Lesson::make(QString name, QString direction) {
    Lesson lesson;
    lesson.id = QUuid::createUuid();
    lesson.date = Clock::current()->now();
    lesson.name = std::move(name);
    lesson.direction = std::move(direction);
    return lesson;
}

CaptionOutline CaptionOutline::of(const QList<Caption>& captions) {
    CaptionOutline outline;
    for (const Caption& caption : captions)
        outline.add(caption);
    return outline;
}

void CaptionOutline::add(const Caption& caption) {
    // An end that is not after the start is ignored: a caption at 10 with end 8 covers only 10.
    // Captions 10 to 15 and 12 to 13 give first 10 and last 15, because a later caption may end
    // earlier.
    const Date end =
        caption.endTime && *caption.endTime > caption.time ? *caption.endTime : caption.time;
    // The first caption sets both bounds, since the default dates of an empty outline must not
    // enter the comparison. The count is therefore raised last.
    first = count == 0 ? caption.time : std::min(first, caption.time);
    last = count == 0 ? end : std::max(last, end);
    if (caption.source == CaptionSource::microphone)
        microphone = true;
    else if (caption.source == CaptionSource::playback)
        playback = true;
    ++count;
}

quint64 CaptionOutline::nextRevision() {
    static std::atomic<quint64> last{0};
    // The value before the addition is returned, so numbers start at 1 and zero stays free for
    // outlines without a revision. Relaxed order is enough because only uniqueness matters.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Lesson Lesson::outlined() const {
    Lesson copy = *this;
    // An outline already set is kept with its revision: the captions are then empty, and counting
    // them again would give zero.
    if (!copy.outline) {
        copy.outline = CaptionOutline::of(captions);
        copy.captions = {};
    }
    copy.dayKeys = calendarDay();
    return copy;
}

LessonDay LessonDay::of(Date date) {
    // The serial is taken before the conversion. Should the zone change in between, the keys carry
    // the old serial and calendarDay works them out again.
    const quint64 serial = SchoolCalendar::zoneSerial();
    const QDateTime local = SchoolCalendar::localDateTime(date);
    const QDate day = local.date();
    // The start of the day is asked of the zone, as a clock change can skip midnight. The minutes
    // are read off the wall clock, not measured from that start: 14:35 gives 875.
    return LessonDay{day, Date::fromDateTime(day.startOfDay(SchoolCalendar::zone())),
                     local.time().hour() * 60 + local.time().minute(), serial};
}

LessonDay Lesson::calendarDay() const {
    if (dayKeys && dayKeys->zoneSerial == SchoolCalendar::zoneSerial())
        return *dayKeys;
    return LessonDay::of(date);
}

QString Lesson::fileName(const QUuid& id) {
    return uuidString(id) + QStringLiteral(".json");
}

namespace {

void writeSummary(JsonWriter& writer, const SummaryReport& report) {
    writer.beginObject();
    writer.key("title");
    writer.value(report.title);
    writer.key("overview");
    writer.value(report.overview);
    writer.key("sections");
    writer.beginArray();
    for (const SummaryReport::Section& section : report.sections) {
        writer.beginObject();
        writer.key("heading");
        writer.value(section.heading);
        writer.key("points");
        writer.beginArray();
        for (const QString& point : section.points)
            writer.value(point);
        writer.endArray();
        writer.endObject();
    }
    writer.endArray();
    writer.endObject();
}

// About the size of the text, so the writer's buffer seldom grows: most captions are a few
// dozen characters of which many take three bytes.
qsizetype expectedSize(const Lesson& lesson) {
    // One UTF-16 unit takes at most three bytes unescaped. A name and direction of 14 units
    // together with one caption of 30 units give 512 + 42 + 224 + 90 = 868. Escapes can exceed
    // this, and the buffer then grows.
    qsizetype size = 512 + 3 * (lesson.name.size() + lesson.direction.size());
    for (const Caption& caption : lesson.captions)
        size += 224 + 3 * (caption.original.size() + caption.translation.size());
    return size;
}

} // namespace

QByteArray Lesson::encode() const {
    JsonWriter writer(expectedSize(*this));
    write(writer);
    return writer.take();
}

void Lesson::write(JsonWriter& writer,
                   const std::function<void(JsonWriter&, qsizetype)>& writeCaption) const {
    writer.beginObject();
    writer.key("id");
    writer.value(id);
    writer.key("date");
    writer.value(date.seconds);
    writer.key("name");
    writer.value(name);
    writer.key("direction");
    writer.value(direction);
    writer.key("captions");
    writer.beginArray();
    // The array holds just what is in the captions list, so an outlined lesson would be written
    // with none; its captions must be loaded before it is encoded for its file.
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (writeCaption)
            writeCaption(writer, i);
        else
            captions[i].write(writer);
    }
    writer.endArray();
    if (deletedAt) {
        writer.key("deletedAt");
        writer.value(deletedAt->seconds);
    }
    if (summary) {
        writer.key("summary");
        writeSummary(writer, *summary);
    }
    writer.optionalMember("sourceLanguage", sourceLanguage);
    writer.optionalMember("targetLanguage", targetLanguage);
    writer.endObject();
}

QJsonObject Lesson::toJson() const {
    return QJsonDocument::fromJson(encode()).object();
}

std::optional<Lesson> Lesson::fromJson(const QJsonObject& object) {
    // Goes back through text so that an object is held to the same rules as a file.
    return decode(RecordJson::compact(object));
}

std::optional<Lesson> Lesson::decode(const QByteArray& bytes) {
    return LessonReader::lesson(bytes);
}

std::optional<Lesson> Lesson::decodeOutlined(const QByteArray& bytes) {
    std::optional<Lesson> lesson = LessonReader::outline(bytes);
    if (lesson)
        lesson->dayKeys = lesson->calendarDay();
    return lesson;
}

} // namespace parvane
