/*
 * Keeps one utterance's identity through its changing results. revise opens or updates current,
 * publish attaches a translation to the snapshot it was made from, and finalize turns the
 * utterance into lastFinal and clears the other two. The caption id links the steps: a translation
 * that arrives after its utterance was replaced or finalized no longer matches and is dropped.
 */
#include "engine/TrackRevision.h"

#include <QUuid>
#include <cmath>

namespace parvane {
namespace {

// Compared in whole microseconds, so that start times a round 0.16 s apart count as exactly
// 0.16 s apart although the dates, seconds since 2001, carry no more than about seven digits
// after the point.
bool within(Date a, Date b, double limit) {
    // The comparison is strict: starts 0.16 s apart give 160000 < 160000, which is false, so they
    // are separate utterances.
    return std::llabs(std::llround(a.secondsSince(b) * 1e6)) < std::llround(limit * 1e6);
}

Caption makeCaption(QUuid id, const QString& original, Date time, std::optional<Date> endTime,
                    std::optional<CaptionSource> source, QString translation = {}) {
    Caption caption;
    caption.id = id;
    caption.time = time;
    caption.original = original;
    caption.translation = std::move(translation);
    caption.endTime = endTime;
    caption.source = source;
    return caption;
}

} // namespace

std::optional<Caption> TrackRevision::revise(const QString& original, Date time,
                                             std::optional<Date> endTime,
                                             std::optional<CaptionSource> source) {
    // Without an end time on both sides lateness can't be judged, and the result is accepted.
    if (lastFinal && lastFinal->endTime && endTime && *endTime <= *lastFinal->endTime)
        return std::nullopt;
    // The stored start is not moved by later results, so the window can't drift: after 10.00, a
    // start of 10.10 still matches but 10.20 opens a new utterance.
    if (current && within(time, current->time, sameUtterance)) {
        if (current->original != original) {
            current->original = original;
            // The old translation belongs to the old text. The displayed snapshot stays, so the
            // last matching pair remains visible until a newer translation arrives.
            current->translation.clear();
        }
        current->endTime = endTime;
    } else {
        current = makeCaption(QUuid::createUuid(), original, time, endTime, source);
        displayed.reset();
    }
    return presentation();
}

std::optional<Caption> TrackRevision::publish(const QString& translation,
                                              const Caption& translated) {
    if (!current || current->id != translated.id)
        return std::nullopt;
    if (translation.isEmpty())
        return std::nullopt;
    Caption snapshot = translated;
    snapshot.translation = translation;
    displayed = snapshot;
    // If the text changed during translation, the snapshot is still shown with its own text, but
    // current stays untranslated.
    if (current->original == translated.original)
        current->translation = translation;
    return displayed;
}

std::optional<Caption> TrackRevision::finalize(const QString& original, Date time,
                                               std::optional<Date> endTime,
                                               std::optional<CaptionSource> source) {
    if (lastFinal && within(time, lastFinal->time, repeatedFinal)) {
        const bool sameText = lastFinal->original == original;
        const bool notLater = lastFinal->endTime && endTime && *endTime <= *lastFinal->endTime;
        // A close start alone does not reject a final: different text that ends later, or has no
        // end time to compare, passes.
        if (sameText || notLater)
            return std::nullopt;
    }
    std::optional<Caption> matching;
    if (current && within(time, current->time, sameUtterance))
        matching = current;

    QString reusable;
    if (matching) {
        // The snapshot can help where current can't: if the text went from A to B and back to A,
        // current lost its translation, but the snapshot may still hold the one for A.
        for (const std::optional<Caption>* candidate : {&current, &displayed}) {
            const std::optional<Caption>& caption = *candidate;
            if (caption && caption->id == matching->id && caption->original == original &&
                !caption->translation.isEmpty()) {
                reusable = caption->translation;
                break;
            }
        }
    }
    // Taking over the draft's id lets the final stand for the same caption; an unmatched final
    // gets a new one.
    const Caption final = makeCaption(matching ? matching->id : QUuid::createUuid(), original, time,
                                      endTime, source, reusable);
    lastFinal = final;
    // Cleared even when the final matched no draft, so the next volatile result starts a new
    // utterance.
    current.reset();
    displayed.reset();
    return final;
}

} // namespace parvane
