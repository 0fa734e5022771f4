// The source choices of a new account and of a stored choice.
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace parvane {
namespace {

TEST(CapturePreferences, ANewAccountHearsTheMicrophoneAloneAndAStoredSwitchIsReadAsItIs) {
    struct Case {
        const char* name;
        QVariant stored; ///< invalid: never stored
        bool system;
    };
    const Case cases[] = {
        {"never stored", QVariant(), false},
        {"stored on", QVariant(true), true},
        {"stored off", QVariant(false), false},
    };
    Defaults store = AccountWorkspace::defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The microphone key is cleared in each round, so the true expected below is the answer
        // for a missing value.
        store.remove(QStringLiteral("captureMicrophone"));
        // Setting an invalid QVariant stands for a switch that was never stored, and object() must
        // then give an invalid one back. The system sound is off in that case, while the
        // microphone is on.
        store.set(QStringLiteral("captureSystemAudioV22"), c.stored);
        EXPECT_TRUE(Preferences::read(store, Preferences::captureMicrophone));
        EXPECT_EQ(Preferences::read(store, Preferences::captureSystemAudio), c.system);
        EXPECT_EQ(store.object(QStringLiteral("captureSystemAudioV22")), c.stored)
            << "reading writes nothing";
    }
}

} // namespace
} // namespace parvane
