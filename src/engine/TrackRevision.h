#pragma once

#include "platform/Date.h"
#include "records/Caption.h"

#include <optional>

namespace parvane {

/// Turns the stream of volatile and final recognizer results of one audio source into one
/// stable provisional caption per utterance (one id for the whole utterance), pairs it with
/// draft translations without ever showing a translation beside text it does not belong to,
/// and makes the final caption, reusing the draft translation when the final text is exactly
/// the translated text. Results that repeat or fall behind the last final are rejected.
///
/// A plain value without timing or translation of its own; one per decoding loop, shared by
/// that loop and its draft-translation task on the main thread.
class TrackRevision {
public:
    /// Start times closer than this belong to one utterance.
    static constexpr double sameUtterance = 0.16;
    /// A final whose start is closer than this to the last final's may be a repeat.
    static constexpr double repeatedFinal = 0.1;

    /// A volatile result. Returns the caption to show, or none when the result ends no later
    /// than the last final (a late result).
    std::optional<Caption> revise(const QString& original, Date time, std::optional<Date> endTime,
                                  std::optional<CaptionSource> source);
    /// A draft translation of `translated` (the copy of `current` sent for translation).
    /// Returns the caption to show, or none when the utterance has moved on or the translation
    /// is empty.
    std::optional<Caption> publish(const QString& translation, const Caption& translated);
    /// A final result. Returns the final caption, or none when it repeats the last final.
    std::optional<Caption> finalize(const QString& original, Date time, std::optional<Date> endTime,
                                    std::optional<CaptionSource> source);

    /// The translated snapshot while there is one, else the current provisional caption.
    std::optional<Caption> presentation() const { return displayed ? displayed : current; }

    std::optional<Caption> current;   ///< the utterance heard now, newest text
    std::optional<Caption> displayed; ///< its last translated snapshot
    std::optional<Caption> lastFinal; ///< the last final caption made here
};

} // namespace parvane
