// An address that no account uses, met by a code sign-in or a reset: the screen's way on to
// creating an account with it.
#include "SignInFixture.h"

#include <gtest/gtest.h>
#include <optional>

using namespace parvane;
using namespace parvane::sim;

namespace {

// The address of the account the fixture adds, so a code sign-in with it gets as far as the code
// step.
const QString mina = QStringLiteral("mina@example.org");

using UnknownAddressTest = parvane::testing::SignInFixture;

} // namespace

// Runs each case on a login of its own, without a view, up to the refusal; then checks whether
// registration is offered and, if so, follows it.
TEST_F(UnknownAddressTest, AnAddressWithoutAnAccountIsOfferedRegistrationOnlyWhenCodesMeetIt) {
    const QString stranger = QStringLiteral("new@example.org");
    struct Case {
        const char* name;
        const char* mode; ///< "email", "reset" or "password"
        QString email;
        std::optional<SimReply> codeSignInReply; ///< scripted for "login/code"
        bool offered;
    };
    // A stranger is refused right after the image answer, so those cases need no script. Mina has
    // an account and reaches the code step, where the scripted reply decides: 404 brings the
    // offer, 400 does not. The password case ends in an error too, but one without an offer.
    const Case cases[] = {
        {"code sign-in of an unknown address", "email", stranger, std::nullopt, true},
        {"reset of an unknown address", "reset", stranger, std::nullopt, true},
        {"code sign-in whose account went meanwhile", "email", mina,
         SimReply::detail(404, "该邮箱尚未注册。"), true},
        {"code sign-in refused otherwise", "email", mina, SimReply::detail(400, "验证码错误。"),
         false},
        {"password sign-in of an unknown address", "password", stranger, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->advanceSeconds(120); // past the resend wait of the case before
        AccountLogin fresh(&session);
        fresh.setEmail(c.email);
        const QString mode = QString::fromLatin1(c.mode);
        if (mode == "email")
            fresh.codeSignIn();
        else if (mode == "reset")
            fresh.resetChoice();
        // The path follows the step reached, not the mode, because the modes start at different
        // places. Whatever still asks for an address or a password is sent on until all cases meet
        // at the image.
        if (fresh.step() == LoginStep::address)
            await(fresh.advance());
        if (fresh.step() == LoginStep::password) {
            fresh.setPassword(QStringLiteral("lesson2026"));
            await(fresh.advance());
        }
        ASSERT_EQ(fresh.step(), LoginStep::human);
        // The image must be loaded first, because challengeAnswer() answers the challenge issued
        // last.
        await(fresh.loadChallenge());
        fresh.setHuman(challengeAnswer());
        await(fresh.advance());
        if (c.codeSignInReply) {
            ASSERT_EQ(fresh.step(), LoginStep::code) << fresh.error().toStdString();
            sim.script("POST", "login/code", *c.codeSignInReply);
            fresh.setCode(signIn.lastMail(c.email).code);
            await(fresh.advance());
        }
        EXPECT_FALSE(fresh.error().isEmpty());
        EXPECT_EQ(fresh.offersRegistration(), c.offered) << fresh.error().toStdString();
        if (!c.offered) {
            fresh.registerInstead(); // nothing was offered: nothing happens
            EXPECT_NE(fresh.mode(), LoginMode::registration);
            continue;
        }
        EXPECT_EQ(fresh.error(), "该邮箱尚未注册。");

        // The way on: registration for the same address, straight to a new image.
        fresh.registerInstead();
        EXPECT_EQ(fresh.mode(), LoginMode::registration);
        EXPECT_EQ(fresh.step(), LoginStep::human);
        EXPECT_EQ(fresh.email(), c.email);
        EXPECT_TRUE(fresh.error().isEmpty());
        EXPECT_FALSE(fresh.offersRegistration());
        // Mina's case had a code sent only a moment ago, so the resend wait has to pass once more.
        clock->advanceSeconds(120);
        await(fresh.loadChallenge());
        fresh.setHuman(challengeAnswer());
        await(fresh.advance());
        // Only the stranger really has no account. The 404 for mina was scripted and the simulator
        // still knows her address, so nothing is expected of her registration here.
        if (c.email == stranger) {
            EXPECT_EQ(fresh.step(), LoginStep::code) << fresh.error().toStdString();
            EXPECT_EQ(sim.requestsTo("POST", "code").last().json()["purpose"], "register");
        }
    }

    // The offer goes with the error line.
    AccountLogin back(&session);
    back.setEmail(stranger);
    back.codeSignIn();
    await(back.loadChallenge());
    back.setHuman(challengeAnswer());
    clock->advanceSeconds(120);
    await(back.advance());
    ASSERT_TRUE(back.offersRegistration());
    // Leaving the step clears the error, and the offer must not outlive it.
    back.back();
    EXPECT_FALSE(back.offersRegistration());
}
