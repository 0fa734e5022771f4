#include "engine/CaptionIntake.h"

#include "display/LocalVoices.h"
#include "records/CaptionPlacement.h"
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
    heldIDs_.clear();
    heldIDs_.reserve(captions_.size());
    for (const Caption& caption : std::as_const(captions_))
        heldIDs_.insert(caption.id);
    continuingLesson_ = lesson;
    // Both lists get storage of their own, with room to grow, now, where taking the lesson
    // costs its length anyway, rather than when the first caption is filed into a list shared
    // with the caller's.
    constexpr qsizetype room = 512;
    captions_.reserve(captions_.size() + room);
    if (continuingLesson_)
        continuingLesson_->captions.reserve(continuingLesson_->captions.size() + room);
    chunksByStart_.clear();
    filed_.clear();
    if (lesson)
        if (const Lesson* stored = store_.find(lesson->id))
            filed_[lesson->id] = stored->captionOutline();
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
    // The set of ids answers "is it a revision?" without walking a long session's list.
    const auto held = !heldIDs_.contains(caption.id)
                          ? captions_.end()
                          : std::find_if(captions_.begin(), captions_.end(),
                                         [&](const Caption& c) { return c.id == caption.id; });
    if (held != captions_.end()) {
        const Date earlierTime = held->time;
        *held = caption;
        changed_();
        if (!keepHistory)
            return;
        // This session's lessons: each copy is revised and written over what its file holds
        // now. A lesson whose write fails keeps the revision in its copy, so the next write
        // does not bring the old text back.
        QSet<QUuid> revised;
        const auto revise = [&](Lesson& lesson) {
            const auto found = std::find_if(lesson.captions.begin(), lesson.captions.end(),
                                            [&](const Caption& c) { return c.id == caption.id; });
            if (found == lesson.captions.end())
                return;
            *found = caption;
            revised.insert(lesson.id);
            refresh(lesson);
            file(lesson, caption);
        };
        if (continuingLesson_)
            revise(*continuingLesson_);
        for (auto& [start, chunk] : chunksByStart_)
            revise(chunk);
        // Any other stored lesson holding the caption: only one whose captions span its
        // earlier time can, so only those files are read.
        QList<Lesson> others;
        for (const Lesson& lesson : store_.lessons()) {
            const CaptionOutline outline = lesson.captionOutline();
            if (!revised.contains(lesson.id) && outline.count > 0 && outline.first <= earlierTime &&
                earlierTime <= outline.last)
                others.append(lesson);
        }
        for (Lesson lesson : store_.withCaptions(others)) {
            const auto found = std::find_if(lesson.captions.begin(), lesson.captions.end(),
                                            [&](const Caption& c) { return c.id == caption.id; });
            if (found == lesson.captions.end())
                continue;
            *found = caption;
            store_.save(lesson);
        }
        return;
    }

    // A new caption goes after every caption of its time or earlier.
    heldIDs_.insert(caption.id);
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

    // 4. A continued lesson takes every caption of the session. The session's copy of a lesson
    // is changed in place: copying a long lesson for each caption would cost more than filing.
    if (continuingLesson_) {
        refresh(*continuingLesson_);
        CaptionPlacement::insertByTime(continuingLesson_->captions, caption);
        file(*continuingLesson_, caption);
        return;
    }

    // 5. Otherwise the lesson of the caption's timetable chunk; a name switches the timetable off.
    const QString& name = request.name;
    const QList<Period> periods = name.isEmpty() ? request.schedule : QList<Period>();
    const std::optional<SchoolCalendar::Match> match = SchoolCalendar::match(periods, caption.time);
    const Date chunkStart =
        match ? match->start : SchoolCalendar::unscheduledStart(periods, caption.time);
    auto chunk = chunksByStart_.find(chunkStart);
    if (chunk != chunksByStart_.end()) {
        refresh(chunk->second);
    } else {
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        lesson.date = caption.time;
        lesson.name = !name.isEmpty() ? name
                      : match         ? match->period.title
                                      : QString::fromUtf8("未排课");
        lesson.direction = request.label;
        lesson.sourceLanguage = caption.sourceLanguage;
        lesson.targetLanguage = caption.targetLanguage;
        chunk = chunksByStart_.emplace(chunkStart, std::move(lesson)).first;
    }
    CaptionPlacement::insertByTime(chunk->second.captions, caption);
    file(chunk->second, caption);
}

void CaptionIntake::file(const Lesson& lesson, const Caption& caption) {
    if (const auto filed = store_.fileCaption(lesson, caption); !filed) {
        store_.reportSaveFailure(filed.error());
        return;
    }
    saved_ = true;
    if (const Lesson* stored = store_.find(lesson.id))
        filed_[lesson.id] = stored->captionOutline();
}

void CaptionIntake::refresh(Lesson& lesson) {
    const Lesson* stored = store_.find(lesson.id);
    if (!stored)
        return;
    // The stored entry's fields win (a rename or a deletion made meanwhile); the captions are
    // this session's copy, with any the file holds besides (added behind the session's back
    // and found by a reload), which only a file that no longer matches what was filed can have.
    lesson.date = stored->date;
    lesson.name = stored->name;
    lesson.direction = stored->direction;
    lesson.deletedAt = stored->deletedAt;
    lesson.summary = stored->summary;
    lesson.sourceLanguage = stored->sourceLanguage;
    lesson.targetLanguage = stored->targetLanguage;
    const auto filed = filed_.find(lesson.id);
    const CaptionOutline expected =
        filed != filed_.end() ? filed->second : CaptionOutline::of(lesson.captions);
    if (!stored->captionsLoaded() && stored->captionOutline() == expected)
        return;
    const auto file =
        stored->captionsLoaded() ? RecordResult<Lesson>(*stored) : store_.readLesson(stored->id);
    if (!file)
        return;
    QSet<QUuid> known;
    known.reserve(lesson.captions.size());
    for (const Caption& caption : lesson.captions)
        known.insert(caption.id);
    for (const Caption& caption : file->captions)
        if (!known.contains(caption.id))
            lesson.captions.append(caption);
    sortByTime(lesson.captions);
}

QList<QUuid> CaptionIntake::sessionLessons() const {
    QList<QUuid> ids;
    if (continuingLesson_)
        ids.append(continuingLesson_->id);
    for (const auto& [start, chunk] : chunksByStart_)
        ids.append(chunk.id);
    return ids;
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
