#pragma once

// The private PulseAudio server that the window benchmarks' children run their sessions on.
#include "support/PulseServer.h"

#include <cstdio>
#include <memory>

namespace parvane::bench {

/// A private PulseAudio server for a child's session; null, after saying why on the error
/// output, when none could start.
inline std::unique_ptr<support::PulseServer> privatePulse() {
    auto pulse = std::make_unique<support::PulseServer>();
    if (!pulse->running()) {
        std::fprintf(stderr, "no PulseAudio: %s\n", qPrintable(pulse->error()));
        return nullptr;
    }
    return pulse;
}

} // namespace parvane::bench
