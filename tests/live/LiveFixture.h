#pragma once

#include "app/live/LivePage.h"
#include "display/views/DesktopCaptionPanel.h"
#include "support/SignedInSession.h"
#include "widgets/LanguageChangeRelay.h"

namespace parvane::support {

/// The signed-in session with the desktop panel and the live page under test.
class LiveFixture : public SignedInSession {
protected:
    LiveFixture() {
        panel.screenArea = [] { return std::optional<QRect>(QRect(0, 0, 1280, 800)); };
        page = std::make_unique<LivePage>(*model, session, panel);
        page->resize(900, 620);
        // The window's one listener of the interface language, as the main window has it.
        languageRelay = std::make_unique<LanguageChangeRelay>(store);
    }
    ~LiveFixture() override {
        languageRelay.reset();
        page.reset();
    }

    LiveSession& liveSession() override { return page->session(); }

    DesktopCaptionPanel panel;
    std::unique_ptr<LivePage> page;
    std::unique_ptr<LanguageChangeRelay> languageRelay;
};

} // namespace parvane::support
