#pragma once

#include "engine/ProfessionalMessage.h"

#include <QString>
#include <QUuid>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace parvane {

/// Pairs the relay's source ("src") and target ("dst") messages of one segment into one
/// bilingual entry, decides when an entry is complete, which open entry is the provisional
/// caption, and which are still open at the end of a run. A plain value; the session model
/// uses it on the main thread only.
class ProfessionalSegments {
public:
    /// One segment of the relay.
    struct Pair {
        QUuid id;         ///< identity of the segment's provisional and final caption
        QString source;   ///< newest non-empty source text
        QString target;   ///< newest non-empty target text
        qint64 start = 0; ///< ms; the start of the message that created the entry
        qint64 end = 0;   ///< ms; the largest positive end seen, 0 while none
        bool sourceFinal = false;
        bool targetFinal = false;
        bool emitted = false; ///< handed out as a finished caption

        bool complete() const { return sourceFinal && targetFinal; }
        bool hasText() const { return !source.isEmpty() || !target.isEmpty(); }
        bool operator==(const Pair&) const = default;
    };

    /// Records one message and returns its entry as it now stands; none for kinds other than
    /// src/dst, for a non-final message of a side already final, and for an entry without text.
    std::optional<Pair> ingest(const ProfessionalMessage& message);
    /// The open entry to show as the provisional caption: one holding the newest start of the
    /// table that is neither handed out nor empty; none when the newest segment is complete.
    std::optional<Pair> latestDraft() const;
    /// The entries with text not handed out yet, oldest start first; afterwards every entry
    /// counts as handed out.
    std::vector<Pair> flush();

    /// Entries by segment key (the message's segment number, else its start).
    const std::map<qint64, Pair>& pairs() const { return pairs_; }

private:
    std::map<qint64, Pair> pairs_;
    qint64 newestStart_ = std::numeric_limits<qint64>::min();
};

} // namespace parvane
