#pragma once

#include "engine/SessionRequest.h"
#include "platform/Date.h"
#include "platform/SynthesisReader.h"
#include "records/Caption.h"
#include "records/Lesson.h"
#include "records/RecordStore.h"

#include <QList>
#include <QSet>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace parvane {

/// Where every confirmed caption of either run enters the session: it is read aloud if wanted,
/// put into the session's list in time order (a known id replaces its caption in place) and,
/// when the request keeps history, into the lesson of its timetable chunk (or the continued
/// lesson), whose file is rewritten at once. Held by CaptionModel, which shows its list.
///
/// Threads: main thread only.
class CaptionIntake {
public:
    /// Which languages may be read aloud now (both off while the session does not listen).
    struct ReadAloud {
        bool english = false;
        bool chinese = false;
    };

    /// `changed` is called whenever the list of captions changed, before the lesson is written.
    CaptionIntake(RecordStore& store, std::shared_ptr<SynthesisReader> reader,
                  std::function<void()> changed);

    /// The session's captions in time order.
    const QList<Caption>& captions() const { return captions_; }
    /// The sources that gave captions in this session.
    const std::set<CaptionSource>& detected() const { return detected_; }
    /// Notes a source that gave speech; true when it is new to the session.
    bool detect(CaptionSource source) { return detected_.insert(source).second; }
    /// Ids of captions that are never read aloud (again) in this session.
    const std::set<QUuid>& spokenIDs() const { return spokenIDs_; }
    /// The stored lesson this session continues, if any.
    const std::optional<Lesson>& continuingLesson() const { return continuingLesson_; }
    /// Whether the session's captions are in the history: it continues a stored lesson, or one
    /// of its captions was written into a lesson file.
    bool savedToHistory() const { return saved_; }

    /// The ids of the lessons this session has filed captions into (the continued one first).
    QList<QUuid> sessionLessons() const;
    /// A fresh session, or with `lesson` one that continues the stored lesson (its captions
    /// shown, never read aloud again).
    void begin(const std::optional<Lesson>& lesson);
    /// Files one confirmed caption as `request` says (its label, name, keepHistory, schedule).
    void accept(const Caption& caption, const SessionRequest& request, ReadAloud readAloud);

private:
    void speak(const QString& text, const QString& locale);
    void refresh(Lesson& lesson);
    void file(const Lesson& lesson, const Caption& caption);

    RecordStore& store_;
    std::shared_ptr<SynthesisReader> reader_;
    std::function<void()> changed_;
    QList<Caption> captions_;
    QSet<QUuid> heldIDs_; ///< the ids of `captions_`
    std::set<QUuid> spokenIDs_;
    std::set<CaptionSource> detected_;
    std::optional<Lesson> continuingLesson_;
    std::map<Date, Lesson> chunksByStart_;
    /// Per lesson of the session, its outline in the store after this session last filed into
    /// it; another outline there means its file changed otherwise.
    std::map<QUuid, CaptionOutline> filed_;
    bool saved_ = false;
};

} // namespace parvane
