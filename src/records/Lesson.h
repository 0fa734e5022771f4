#pragma once

#include "platform/Date.h"
#include "records/Caption.h"
#include "records/SummaryReport.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace parvane {

/// What lists, calendars and summaries need of a lesson's captions without holding them: how
/// many there are, the span they cover and the sources they came from. The record store keeps
/// this in place of the captions of every lesson in its list.
struct CaptionOutline {
    qsizetype count = 0;
    Date first; ///< the earliest caption time (when `count` > 0)
    Date last;  ///< the latest caption end (its `endTime` when later), or time
    bool microphone = false;
    bool playback = false;
    /// Which state of the lesson's captions this outline tells of: the record store gives a
    /// new number (`nextRevision`) whenever the captions it knows of a lesson change (a file
    /// read, a caption filed or revised, a lesson written), so two outlines of one lesson with
    /// the same number tell of the same captions, even where a revision kept count and span.
    /// Zero for an outline made from captions or kept in the lesson index between runs. Never
    /// written to a file.
    quint64 revision = 0;

    static CaptionOutline of(const QList<Caption>& captions);
    /// Takes one more caption into the outline (the next of a list `of` would be made from).
    void add(const Caption& caption);
    /// A number not given before in this process (thread-safe).
    static quint64 nextRevision();
    bool operator==(const CaptionOutline&) const = default;
};

/// A lesson's place in the school calendar: its calendar day, the first moment of that day and
/// its wall-clock minutes after midnight, worked out in the zone whose `SchoolCalendar::zoneSerial`
/// was `zoneSerial`. Lists and calendars of many lessons use it instead of converting every
/// lesson's date at every call.
struct LessonDay {
    QDate day;
    Date start;
    int minutes = 0;
    quint64 zoneSerial = 0;

    /// The day of `date` in the current zone.
    static LessonDay of(Date date);
};

/// One stored recording: the captions of one timetable chunk, and the unit of the record
/// files (one lesson, one JSON file named by its id in upper case with ".json"). Keys:
/// "id", "date", "name", "direction", "captions", "deletedAt", "summary", "sourceLanguage",
/// "targetLanguage"; absent optional fields are left out.
struct Lesson {
    QUuid id;
    /// When the recording began: the time of its first caption. Lists and the day of a lesson
    /// go by it.
    Date date;
    /// The period's title, or "未排课" outside every period; the user may rename it.
    QString name;
    /// The pair label, the two language names joined by " → " ("英式英语 → 简体中文").
    QString direction;
    /// In ascending `time` order.
    QList<Caption> captions;
    /// Set while the lesson is in recently deleted ("最近删除").
    std::optional<Date> deletedAt;
    /// A report embedded by the legacy import; new lessons never carry one.
    std::optional<SummaryReport> summary;
    std::optional<QString> sourceLanguage;
    std::optional<QString> targetLanguage;
    /// Set on the entries of the record store's list, whose captions are not loaded (`captions`
    /// is then empty): what the captions of the file come to. Never written to a file.
    std::optional<CaptionOutline> outline;
    /// The day of `date`, kept by the record store's list entries; never written to a file.
    std::optional<LessonDay> dayKeys;
    /// The name of the file in the records folder the record store's list entry came from
    /// ("<ID>.json" for a lesson the store wrote; any other name a user gave the file); empty
    /// for a lesson not from the folder. The store reads and writes the lesson there. Never
    /// written to a file.
    QString file;

    /// The day of `date`: `dayKeys` while they are of the current zone, else worked out now.
    LessonDay calendarDay() const;

    /// The captions' outline: `outline` where set, else made from `captions`.
    CaptionOutline captionOutline() const {
        return outline ? *outline : CaptionOutline::of(captions);
    }
    qsizetype captionCount() const { return outline ? outline->count : captions.size(); }
    /// Whether `captions` holds the lesson's captions (false for a list entry of the store).
    bool captionsLoaded() const { return !outline; }
    /// The lesson without its captions, its outline in their place, with its day keys.
    Lesson outlined() const;

    /// A new lesson with a fresh random id, dated now (by the current clock), without captions.
    static Lesson make(QString name, QString direction);

    /// The file name of a lesson with this id: the id in upper case followed by ".json".
    static QString fileName(const QUuid& id);

    /// The lesson object as a JSON object (made from `encode()`).
    QJsonObject toJson() const;
    /// The compact JSON text of the record file, written directly (see `JsonWriter`): dates in
    /// the shortest form that reads back to the same double, ids in upper case.
    QByteArray encode() const;
    /// Writes the lesson object as the next value of `writer`. With `writeCaption`, that is
    /// called with the index of each caption, in order, to write it in place of the caption's
    /// own `write` (it must write that caption's object).
    void write(JsonWriter& writer,
               const std::function<void(JsonWriter&, qsizetype)>& writeCaption = {}) const;
    /// None on the first bad field: a missing required key (also "captions"), a value of the
    /// wrong type, an id that is not a UUID, or a caption that does not decode.
    static std::optional<Lesson> fromJson(const QJsonObject& object);
    /// The lesson of a record file's text, by the rules of `LessonReader`; none when the text is
    /// not JSON or breaks one of them.
    static std::optional<Lesson> decode(const QByteArray& bytes);
    /// `decode(bytes)` outlined (`outlined()`), without making the captions first: the same
    /// texts are refused (see `LessonReader::outline`).
    static std::optional<Lesson> decodeOutlined(const QByteArray& bytes);
};

} // namespace parvane
