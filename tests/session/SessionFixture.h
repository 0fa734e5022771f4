#pragma once

#include "support/SignedInSession.h"

namespace parvane::support {

/// The signed-in session with the live session model under test, without widgets.
class SessionFixture : public SignedInSession {
protected:
    SessionFixture() { live = std::make_unique<LiveSession>(*model, session, store); }
    ~SessionFixture() override { live.reset(); }

    LiveSession& liveSession() override { return *live; }

    std::unique_ptr<LiveSession> live;
};

} // namespace parvane::support
