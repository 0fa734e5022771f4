#pragma once

#include "records/Caption.h"
#include "records/Lesson.h"

#include <QByteArray>
#include <optional>

namespace parvane {

/// Reads a lesson file (or one caption object) straight from its JSON text into the values,
/// by the records' rules:
/// - keys may come in any order; keys other than the designed ones are passed over, whatever
///   they hold;
/// - an optional key holding null reads as absent;
/// - a missing required key, a value of the wrong type, an id that is not a UUID (either case),
///   a "source" other than "microphone" or "playback", or anything wrong inside "summary" or
///   a caption makes the whole text unreadable;
/// - a key given twice counts with its last value only, as with any reader of JSON objects
///   (an earlier bad value of it does not matter);
/// - the text must be JSON as `JsonReader` checks it; there is no partial lesson.
///
/// The engine and language codes, the same in most captions of a lesson, share one copy.
class LessonReader {
public:
    static std::optional<Lesson> lesson(const QByteArray& bytes);
    /// The lesson without its captions, their `outline` in their place, as `lesson(bytes)`
    /// would give it outlined: every caption is read and checked by the same rules (so the
    /// texts it refuses are exactly those `lesson` refuses), but the captions' texts are not
    /// made into strings and no caption is kept. For the record store's list, which reads a
    /// file's captions only when they are asked for.
    static std::optional<Lesson> outline(const QByteArray& bytes);
    static std::optional<Caption> caption(const QByteArray& bytes);
};

} // namespace parvane
