/*
 * Merges source and target messages into a table keyed by segment. ingest works on a copy of the
 * entry and stores it back, so a rejected message leaves the stored one untouched. The emitted
 * flag set there, or by flush at the end, is what keeps an entry out of latestDraft and later
 * flushes.
 */
#include "engine/ProfessionalSegments.h"

#include <algorithm>

namespace parvane {

std::optional<ProfessionalSegments::Pair>
ProfessionalSegments::ingest(const ProfessionalMessage& message) {
    using Kind = ProfessionalMessage::Kind;
    if (message.kind != Kind::src && message.kind != Kind::dst)
        return std::nullopt;
    const qint64 key = message.segmentKey.value_or(message.start);
    Pair pair;
    if (auto found = pairs_.find(key); found != pairs_.end()) {
        pair = found->second;
    } else {
        pair.id = QUuid::createUuid();
        pair.start = message.start;
    }
    newestStart_ = std::max(newestStart_, pair.start);

    const bool source = message.kind == Kind::src;
    QString& text = source ? pair.source : pair.target;
    bool& final = source ? pair.sourceFinal : pair.targetFinal;
    // A late partial must not overwrite settled text; another final still may.
    if (final && !message.isFinal)
        return std::nullopt;
    if (!message.text.isEmpty())
        text = message.text;
    final = final || message.isFinal;
    if (message.end > 0)
        pair.end = std::max(pair.end, message.end);
    // Marked before the emptiness check below, so a pair completed without text is also closed.
    if (pair.complete())
        pair.emitted = true;
    pairs_[key] = pair;
    if (!pair.hasText())
        return std::nullopt;
    return pair;
}

std::optional<ProfessionalSegments::Pair> ProfessionalSegments::latestDraft() const {
    const Pair* chosen = nullptr;
    for (const auto& [key, pair] : pairs_) {
        // With starts 1000 and 2500, only the entry at 2500 qualifies; once it is emitted, the
        // older one does not return as the draft.
        if (pair.emitted || !pair.hasText() || pair.start < newestStart_)
            continue;
        if (!chosen || pair.start > chosen->start)
            chosen = &pair;
    }
    if (!chosen)
        return std::nullopt;
    return *chosen;
}

std::vector<ProfessionalSegments::Pair> ProfessionalSegments::flush() {
    std::vector<Pair> open;
    for (auto& [key, pair] : pairs_) {
        if (!pair.emitted && pair.hasText())
            open.push_back(pair);
        pair.emitted = true;
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const Pair& a, const Pair& b) { return a.start < b.start; });
    return open;
}

} // namespace parvane
