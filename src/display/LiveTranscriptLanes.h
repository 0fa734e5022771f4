#pragma once

#include "display/LiveTranscript.h"

#include <optional>

namespace parvane {

/// The lanes of a live transcript for a view that rebuilds them on every draft update. The
/// confirmed part of each lane (its captions and, with text, their paragraph) is kept and
/// worked out again only when the confirmed captions, the direction, the side shown or
/// `includesText` change, so a draft update costs the drafts, not the whole transcript. The
/// lanes are the same as the transcript's own. Main thread, like the views that use it.
class LiveTranscriptLanes {
public:
    LiveTranscript::Lane all(const LiveTranscript& transcript);
    LiveTranscript::Lane unknown(const LiveTranscript& transcript);
    LiveTranscript::Lane lane(const LiveTranscript& transcript, CaptionSource source);

private:
    void follow(const LiveTranscript& transcript);

    bool valid_ = false;
    QList<Caption> captions_;
    QString direction_;
    TranscriptLanguage language_ = TranscriptLanguage::translated;
    bool includesText_ = false;
    std::optional<LiveTranscript::Settled> all_;
    std::optional<LiveTranscript::Settled> unknown_;
    std::optional<LiveTranscript::Settled> sources_[2];
};

} // namespace parvane
