/*
 * Keeps the settled part of each lane between calls and adds the current drafts to it every time.
 * Each accessor must call `follow` first, which empties all the slots if the transcript's
 * confirmed side has changed; the accessor then fills just its own slot if it is empty. Lanes
 * nobody asks for are therefore never settled.
 */
#include "display/LiveTranscriptLanes.h"

namespace parvane {

void LiveTranscriptLanes::follow(const LiveTranscript& transcript) {
    const QList<Caption>& captions = transcript.captions();
    // The session model hands out the same shared list while nothing was confirmed, which
    // settles the question at once; another list is compared caption by caption.
    const bool same = valid_ && transcript.direction() == direction_ &&
                      transcript.language() == language_ &&
                      transcript.includesText() == includesText_ &&
                      (captions.isSharedWith(captions_) || captions == captions_);
    // The list is taken over even when it is merely equal to the old one, so that the next call
    // with it passes the quick sharing test instead of comparing every caption again.
    captions_ = captions;
    if (same)
        return;
    valid_ = true;
    direction_ = transcript.direction();
    language_ = transcript.language();
    includesText_ = transcript.includesText();
    all_.reset();
    unknown_.reset();
    for (auto& source : sources_)
        source.reset();
}

LiveTranscript::Lane LiveTranscriptLanes::all(const LiveTranscript& transcript) {
    follow(transcript);
    if (!all_)
        all_ = transcript.settle(transcript.captions());
    return transcript.lane(*all_, transcript.allDrafts());
}

LiveTranscript::Lane LiveTranscriptLanes::unknown(const LiveTranscript& transcript) {
    follow(transcript);
    if (!unknown_)
        unknown_ = transcript.settle(transcript.captionsOf(std::nullopt));
    return transcript.lane(*unknown_, {});
}

LiveTranscript::Lane LiveTranscriptLanes::lane(const LiveTranscript& transcript,
                                               CaptionSource source) {
    follow(transcript);
    // Slot 0 belongs to the microphone and slot 1 to whatever else is passed in.
    std::optional<LiveTranscript::Settled>& settled =
        sources_[source == CaptionSource::microphone ? 0 : 1];
    if (!settled)
        settled = transcript.settle(transcript.captionsOf(source));
    return transcript.lane(*settled, transcript.draftsOf(source));
}

} // namespace parvane
