#include "audio/SystemAudioMixer.h"

#include <algorithm>
#include <cmath>

namespace parvane {

void SystemAudioMixer::add(uint32_t input) {
    inputs_.try_emplace(input);
}

void SystemAudioMixer::remove(uint32_t input) {
    inputs_.erase(input);
}

void SystemAudioMixer::push(uint32_t input, const float* samples, std::size_t count,
                            int64_t arrival) {
    auto it = inputs_.find(input);
    if (it == inputs_.end() || count == 0)
        return;
    Input& in = it->second;
    // Where the first queued sample belongs by this arrival: the last sample just pushed was
    // played just before `arrival`, and the server's clock has carried the streams `lead_`
    // samples past where arrival times put them.
    const int64_t byArrival =
        arrival + int64_t(primeSamples) - int64_t(in.queued.size() + count) + std::llround(lead_);
    if (!in.placed) {
        in.placed = true;
        in.head = byArrival;
        in.lead = in.placedLead = lead_;
        in.settling = 0;
        in.settled = -1e18;
    } else if (!in.sounding && byArrival < in.head) {
        // Nothing of it has been mixed yet: an earlier place is the truer one, since a block
        // can arrive late but not early. It never moves before what the mix has given.
        in.head = std::max(byArrival, taken_);
    } else if (in.sounding) {
        // How far its count has carried it past where its arrival puts it: the server's clock
        // against ours. Arrivals come late, never early, so the largest recent value is the
        // true one; it is let down slowly so that a slower clock is followed too. What it
        // shows in its first blocks is where it was placed (the lead it was given, and how
        // late its first blocks came); only what it gains after that is the clocks drifting,
        // so a stream's own placement error is not handed on to the streams after it.
        const double ahead =
            double(in.head + int64_t(in.queued.size() + count) - arrival - int64_t(primeSamples));
        if (in.settling < settleBlocks) {
            in.settled = std::max(in.settled, ahead);
            ++in.settling;
        } else {
            in.lead = std::max(in.placedLead + ahead - in.settled, in.lead - leadEase);
            lead_ = in.lead;
        }
    }
    in.queued.insert(in.queued.end(), samples, samples + count);
    if (in.head < taken_) {
        // Samples that belong to a stretch the mix has already given (padded with silence) are
        // dropped, so the input keeps its place.
        const std::size_t late = std::min(std::size_t(taken_ - in.head), in.queued.size());
        in.queued.erase(in.queued.begin(), in.queued.begin() + std::ptrdiff_t(late));
        in.head += int64_t(late);
    }
}

std::vector<float> SystemAudioMixer::take(std::size_t count) {
    std::vector<float> mix(count, 0.0f);
    const int64_t end = taken_ + int64_t(count);
    for (auto& [id, input] : inputs_) {
        if (!input.placed)
            continue;
        if (input.queued.empty()) {
            // Dry: padded with silence; what arrives for the padded stretch is dropped. After a
            // real pause it is placed afresh when it plays again.
            if (end - input.head > int64_t(queueLimit))
                input.placed = input.sounding = false;
            continue;
        }
        if (input.head >= end)
            continue; // its place comes later
        input.sounding = true;
        const std::size_t offset = std::size_t(std::max(input.head, taken_) - taken_);
        const std::size_t late = std::size_t(std::max<int64_t>(taken_ - input.head, 0));
        input.queued.erase(input.queued.begin(),
                           input.queued.begin() +
                               std::ptrdiff_t(std::min(late, input.queued.size())));
        input.head += int64_t(late);
        const std::size_t available = std::min(count - offset, input.queued.size());
        for (std::size_t i = 0; i < available; ++i)
            mix[offset + i] += input.queued[i];
        input.queued.erase(input.queued.begin(), input.queued.begin() + std::ptrdiff_t(available));
        input.head += int64_t(available);
        if (input.queued.size() > queueLimit) {
            const std::size_t surplus = input.queued.size() - primeSamples;
            input.queued.erase(input.queued.begin(),
                               input.queued.begin() + std::ptrdiff_t(surplus));
            input.head = end;
            input.lead = input.placedLead = lead_ = 0.0;
            input.settling = 0;
            input.settled = -1e18;
        }
    }
    taken_ = end;
    return mix;
}

} // namespace parvane
