#include "engine/CaptionIntake.h"

#include "display/LocalVoices.h"
#include "records/SchoolCalendar.h"
#include "workspace/AccountWorkspace.h"

#include <QSet>
#include <algorithm>

namespace parvane {
namespace {

bool startsWith(const std::optional<QString>& code, const char* prefix) {
    return code && code->startsWith(QLatin1String(prefix));
}

// Captions arrive almost always in time order, so the list is usually sorted already; checking
// first keeps accepting a caption into a long lesson from re-sorting (and copying) it each time.
void sortByTime(QList<Caption>& captions) {
    const auto earlier = [](const Caption& a, const Caption& b) { return a.time < b.time; };
    if (std::is_sorted(std::as_const(captions).begin(), std::as_const(captions).end(), earlier))
        return;
    std::stable_sort(captions.begin(), captions.end(), earlier);
}

} // namespace

CaptionIntake::CaptionIntake(RecordStore& store, std::shared_ptr<SynthesisReader> reader,
                             std::function<void()> changed)
    : store_(store), reader_(std::move(reader)), changed_(std::move(changed)) {}

void CaptionIntake::begin(const std::optional<Lesson>& lesson) {
    captions_ = lesson ? lesson->captions : QList<Caption>();
    continuingLesson_ = lesson;
    chunksByStart_.clear();
    saved_ = bool(lesson);
    detected_.clear();
    if (lesson)
        for (const Caption& caption : lesson->captions)
            if (caption.source)
                detected_.insert(*caption.source);
    spokenIDs_.clear();
    if (lesson)
        for (const Caption& caption : lesson->captions)
            spokenIDs_.insert(caption.id);
}

void CaptionIntake::accept(const Caption& caption, const SessionRequest& request,
                           ReadAloud readAloud) {
    const bool keepHistory = request.keepHistory;
    // 1. Reading aloud, at most once per caption id.
    if (!caption.original.isEmpty() && !caption.translation.isEmpty() &&
        !spokenIDs_.contains(caption.id) && (readAloud.english || readAloud.chinese)) {
        spokenIDs_.insert(caption.id);
        if (readAloud.english) {
            if (startsWith(caption.sourceLanguage, "en"))
                speak(caption.original, QStringLiteral("en-GB"));
            else if (startsWith(caption.targetLanguage, "en"))
                speak(caption.translation, QStringLiteral("en-GB"));
        }
        if (readAloud.chinese) {
            if (startsWith(caption.sourceLanguage, "zh"))
                speak(caption.original, *caption.sourceLanguage);
            else if (startsWith(caption.targetLanguage, "zh"))
                speak(caption.translation, *caption.targetLanguage);
        }
    }

    // 2. The source.
    if (caption.source)
        detected_.insert(*caption.source);

    // 3. A revision replaces the caption in place, here and in every stored lesson.
    const auto held = std::find_if(captions_.begin(), captions_.end(),
                                   [&](const Caption& c) { return c.id == caption.id; });
    if (held != captions_.end()) {
        *held = caption;
        changed_();
        if (!keepHistory)
            return;
        QList<Lesson> holding;
        for (const Lesson& lesson : store_.lessons())
            if (std::any_of(lesson.captions.begin(), lesson.captions.end(),
                            [&](const Caption& c) { return c.id == caption.id; }))
                holding.append(lesson);
        for (Lesson lesson : holding) {
            auto found = std::find_if(lesson.captions.begin(), lesson.captions.end(),
                                      [&](const Caption& c) { return c.id == caption.id; });
            *found = caption;
            store_.save(lesson);
            if (continuingLesson_ && continuingLesson_->id == lesson.id)
                continuingLesson_ = lesson;
            for (auto& [start, chunk] : chunksByStart_)
                if (chunk.id == lesson.id)
                    chunk = lesson;
        }
        // A lesson of this session whose last write failed is not among the stored lessons;
        // revise its copy in memory too, so the next write does not bring the old text back.
        const auto revise = [&](Lesson& lesson) {
            for (const Lesson& written : holding)
                if (written.id == lesson.id)
                    return;
            for (Caption& held : lesson.captions)
                if (held.id == caption.id) {
                    held = caption;
                    return;
                }
        };
        if (continuingLesson_)
            revise(*continuingLesson_);
        for (auto& [start, chunk] : chunksByStart_)
            revise(chunk);
        return;
    }

    // A new caption goes after every caption of its time or earlier.
    if (!captions_.isEmpty() && captions_.last().time > caption.time) {
        const auto later = std::find_if(captions_.begin(), captions_.end(),
                                        [&](const Caption& c) { return c.time > caption.time; });
        captions_.insert(later, caption);
    } else {
        captions_.append(caption);
    }
    changed_();
    if (!keepHistory)
        return;

    // 4. A continued lesson takes every caption of the session.
    if (continuingLesson_) {
        Lesson lesson = continuingRecord(*continuingLesson_, storedLesson(continuingLesson_->id));
        lesson.captions.append(caption);
        sortByTime(lesson.captions);
        continuingLesson_ = lesson;
        file(lesson);
        return;
    }

    // 5. Otherwise the lesson of the caption's timetable chunk; a name switches the timetable off.
    const QString& name = request.name;
    const QList<Period> periods = name.isEmpty() ? request.schedule : QList<Period>();
    const std::optional<SchoolCalendar::Match> match = SchoolCalendar::match(periods, caption.time);
    const Date chunkStart =
        match ? match->start : SchoolCalendar::unscheduledStart(periods, caption.time);
    Lesson lesson;
    if (auto chunk = chunksByStart_.find(chunkStart); chunk != chunksByStart_.end()) {
        lesson = continuingRecord(chunk->second, storedLesson(chunk->second.id));
    } else {
        lesson.id = QUuid::createUuid();
        lesson.date = caption.time;
        lesson.name = !name.isEmpty() ? name
                      : match         ? match->period.title
                                      : QString::fromUtf8("未排课");
        lesson.direction = request.label;
        lesson.sourceLanguage = caption.sourceLanguage;
        lesson.targetLanguage = caption.targetLanguage;
    }
    lesson.captions.append(caption);
    sortByTime(lesson.captions);
    chunksByStart_[chunkStart] = lesson;
    file(lesson);
}

void CaptionIntake::file(const Lesson& lesson) {
    store_.save(lesson);
    if (store_.saveError().isEmpty())
        saved_ = true;
}

std::optional<Lesson> CaptionIntake::storedLesson(const QUuid& id) const {
    for (const Lesson& lesson : store_.lessons())
        if (lesson.id == id)
            return lesson;
    return std::nullopt;
}

Lesson CaptionIntake::continuingRecord(const Lesson& lesson,
                                       const std::optional<Lesson>& stored) const {
    if (!stored)
        return lesson;
    Lesson merged = *stored;
    QSet<QUuid> known;
    known.reserve(merged.captions.size());
    for (const Caption& caption : merged.captions)
        known.insert(caption.id);
    for (const Caption& caption : lesson.captions)
        if (!known.contains(caption.id))
            merged.captions.append(caption);
    sortByTime(merged.captions);
    return merged;
}

void CaptionIntake::speak(const QString& text, const QString& locale) {
    if (text.isEmpty())
        return;
    // The voice of exactly this code: the English side always comes as "en-GB", the Chinese
    // side with the caption's own code, so a voice chosen for "zh-CN" reads "zh-CN" alone.
    reader_->speak(
        SynthesisUtterance{text, LocalVoices::select(locale, AccountWorkspace::defaults())});
}

} // namespace parvane
