#include "audio/SystemAudioMixer.h"

#include <algorithm>

namespace parvane {

void SystemAudioMixer::add(uint32_t input) {
    inputs_.try_emplace(input);
}

void SystemAudioMixer::remove(uint32_t input) {
    inputs_.erase(input);
}

void SystemAudioMixer::push(uint32_t input, const float* samples, std::size_t count) {
    auto it = inputs_.find(input);
    if (it == inputs_.end())
        return;
    Input& in = it->second;
    const std::size_t skipped = std::min(in.late, count);
    in.late -= skipped;
    in.queued.insert(in.queued.end(), samples + skipped, samples + count);
}

std::vector<float> SystemAudioMixer::take(std::size_t count) {
    std::vector<float> mix(count, 0.0f);
    for (auto& [id, input] : inputs_) {
        if (!input.primed && input.queued.size() >= primeSamples)
            input.primed = true;
        if (!input.primed)
            continue;
        const std::size_t available = std::min(count, input.queued.size());
        for (std::size_t i = 0; i < available; ++i)
            mix[i] += input.queued[i];
        input.queued.erase(input.queued.begin(), input.queued.begin() + std::ptrdiff_t(available));
        if (available < count) {
            input.late += count - available;
            if (input.late > queueLimit) {
                input.late = 0;
                input.primed = false;
            }
        }
        if (input.queued.size() > queueLimit)
            input.queued.erase(input.queued.begin(),
                               input.queued.end() - std::ptrdiff_t(primeSamples));
    }
    return mix;
}

} // namespace parvane
