/*
 * Drives AccountLogin, the step-by-step sign-in model, against a simulated service and checks its
 * step, its fields, its error text and the requests it sent. Each test starts with a new login on
 * the fixture's session; the helpers chain from the address step through the human step to the
 * code step. The simulated service records requests and can be scripted to answer, fail or hold a
 * reply, mails are read back from the fixture, and time is moved by advancing its clock. An image
 * has to be loaded before its answer is set, because loading empties the answer. The last test
 * covers the parsing of two small records and needs no fixture.
 */
#include "SignInFixture.h"
#include "platform/Crypto.h"
#include "support/FakeSecrets.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

// Already trimmed and in lower case, so it equals what normalizing a typed variant gives. It
// belongs to the account behind accountId, whose password at the start is lesson2026.
const QString mina = QStringLiteral("mina@example.org");

class AccountLoginTest : public parvane::testing::SignInFixture {
protected:
    // Waits for the task to end, so the step, the error and the recorded requests are settled when
    // the caller looks at them. Tests that need a request still in flight call login.advance()
    // directly.
    void advance() { await(login.advance()); }
    void loadChallenge() { await(login.loadChallenge()); }

    /// Types the address and continues.
    void continueWith(const QString& email) {
        login.setEmail(email);
        advance();
    }
    /// At the human step: loads an image and types its answer.
    void answerChallenge() {
        // The image comes first: a load empties the human field, so an answer set earlier would be
        // lost.
        loadChallenge();
        // A fatal assertion returns from this helper alone; the calling test runs on and meets the
        // failure again in its own checks of the step.
        ASSERT_TRUE(login.challenge());
        login.setHuman(challengeAnswer());
    }
    /// From the address step of a code mode to the code step.
    void requestCode(const QString& email = mina) {
        // A code mode must already be chosen through codeSignIn, modeLink or resetChoice. In
        // password mode the address leads to the password step and the next assertion fails. The
        // address is set again here, replacing what the test typed before.
        continueWith(email);
        ASSERT_EQ(login.step(), LoginStep::human);
        answerChallenge();
        advance();
        ASSERT_EQ(login.step(), LoginStep::code) << login.error().toStdString();
    }
    // Reads the newest mail, so after a resend it gives the later code. Mail is looked up by the
    // normalized address, even where the test typed capitals.
    QString mailedCode(const QString& email = mina) const { return signIn.lastMail(email).code; }

    double storedCooldown(const QString& email) const {
        // Builds the key by hand rather than asking cooldownKey(), so a change of the stored
        // format shows up. The hash is over the UTF-8 bytes, so the address must be passed in its
        // normalized form; the value is the end of the wait in Unix seconds.
        return Defaults::standard().real(QStringLiteral("parvane.mailCooldown.") +
                                         hexString(Crypto::sha256(email.toUtf8())));
    }

    // The session belongs to the base class, so it exists before login is built and outlives it.
    AccountLogin login{&session};
};

} // namespace

TEST_F(AccountLoginTest, StartsAtTheAddressOfPasswordSignIn) {
    EXPECT_EQ(login.mode(), LoginMode::password);
    EXPECT_EQ(login.step(), LoginStep::address);
    EXPECT_FALSE(login.busy());
    EXPECT_FALSE(login.challenge());
    // With no code sent, the resend time lies before the Unix epoch, so any real clock reading is
    // past it and no wait applies.
    EXPECT_LT(login.resendAt(), Date::fromUnix(0));
    EXPECT_EQ(login.language(), InterfaceLanguage::simplified);
}

TEST_F(AccountLoginTest, PasswordSignInSendsThePasswordOnlyWithTheChallengeAnswer) {
    // Outer white space, a newline and capitals all have to be gone from both the request and the
    // field afterwards.
    continueWith(QStringLiteral("  Mina@Example.ORG \n"));
    ASSERT_EQ(login.step(), LoginStep::password);
    EXPECT_EQ(sim.requestsTo("POST", "auth/email").last().json().toObject(),
              (QJsonObject{{"email", mina}}));
    EXPECT_EQ(login.email(), mina);
    EXPECT_EQ(sim.requestCount(), 1);

    login.setPassword(QStringLiteral("lesson2026"));
    advance();
    EXPECT_EQ(login.step(), LoginStep::human);
    EXPECT_EQ(sim.requestCount(), 1); // nothing sent for the password step

    answerChallenge();
    // Both are copied before advancing because finishing the human step can clear the image and
    // its answer, as a refused password does.
    const QString challengeId = login.challenge()->id;
    const QString answer = login.human();
    advance();
    EXPECT_EQ(sim.requestsTo("POST", "login/password").last().json().toObject(),
              (QJsonObject{{"email", mina},
                           {"password", "lesson2026"},
                           {"challenge_id", challengeId},
                           {"challenge_answer", answer}}));
    // Goes through every request up to the completed sign-in, the address check and the image load
    // included: none may carry a token.
    for (const SimRequest& request : sim.requests())
        EXPECT_FALSE(request.hasHeader("Authorization")) << request.target.toStdString();
    ASSERT_TRUE(session.user());
    EXPECT_EQ(session.user()->id, accountId);
    EXPECT_EQ(AccountWorkspace::id(), accountId);
    EXPECT_TRUE(session.token());
    EXPECT_EQ(signIn.accountOfToken(*session.token()), accountId);
    EXPECT_FALSE(login.busy());
}

TEST_F(AccountLoginTest, TheAddressIsTheServicesFormAfterTheCheck) {
    // The reply differs from the normalized address by one capital, which separates the two
    // accessors: email() takes over the service's spelling, while normalizedEmail() still gives
    // lower case.
    sim.script("POST", "auth/email",
               SimReply::json(200, QJsonObject{{"email", "Mina@example.org"}}));
    continueWith(QStringLiteral(" MINA@example.org"));
    EXPECT_EQ(sim.requestsTo("POST", "auth/email").last().json()["email"].toString(), mina);
    EXPECT_EQ(login.email(), "Mina@example.org");
    EXPECT_EQ(login.normalizedEmail(), mina);
}

TEST_F(AccountLoginTest, ARefusedPasswordReturnsToThePasswordWithTheAddressKept) {
    continueWith(mina);
    login.setPassword(QStringLiteral("wrong2026"));
    advance();
    answerChallenge();
    advance();
    EXPECT_EQ(login.error(), "邮箱或密码错误。");
    EXPECT_EQ(login.step(), LoginStep::password);
    EXPECT_EQ(login.email(), mina);
    // The image was spent on the refused attempt, so it goes together with its answer. The typed
    // password stays, to be corrected rather than typed again.
    EXPECT_FALSE(login.challenge());
    EXPECT_TRUE(login.human().isEmpty());
    EXPECT_EQ(login.password(), "wrong2026");
    EXPECT_FALSE(session.user());

    // The right password, a new image: signed in.
    login.setPassword(QStringLiteral("lesson2026"));
    advance();
    ASSERT_EQ(login.step(), LoginStep::human);
    // Leaving the password step clears the earlier error, although no request has been made yet.
    EXPECT_TRUE(login.error().isEmpty());
    answerChallenge();
    advance();
    EXPECT_TRUE(session.user());
}

TEST_F(AccountLoginTest, AWrongImageAnswerSpendsTheImageAndStaysOnIt) {
    continueWith(mina);
    login.setPassword(QStringLiteral("lesson2026"));
    advance();
    loadChallenge();
    // The answer must be wrong for certain: if the image happens to read ZZZZZZ, YYYYYY is typed
    // instead. Both have the six letters that canAdvance asks for, so the request really goes out
    // and the service does the refusing.
    login.setHuman(QStringLiteral("ZZZZZZ") == challengeAnswer() ? QStringLiteral("YYYYYY")
                                                                 : QStringLiteral("ZZZZZZ"));
    advance();
    EXPECT_EQ(login.error(), "图片验证码错误。");
    EXPECT_EQ(login.step(), LoginStep::human);
    EXPECT_FALSE(login.challenge());
    EXPECT_TRUE(login.human().isEmpty());
    EXPECT_EQ(login.password(), "lesson2026");
    EXPECT_FALSE(login.canAdvance()); // until another image loads
}

TEST_F(AccountLoginTest, CanAdvanceFollowsTheRuleOfEachStep) {
    struct Case {
        const char* name;
        QString text;
        bool expected;
    };
    // address
    for (const Case& c : {Case{"empty", "", false}, Case{"white space", " \t\n ", false},
                          Case{"anything else", " x ", true}}) {
        login.setEmail(c.text);
        EXPECT_EQ(login.canAdvance(), c.expected) << "address: " << c.name;
    }
    continueWith(mina);
    ASSERT_EQ(login.step(), LoginStep::password);
    // Passwords are not trimmed, so a single space counts as one here. The stricter rule applies
    // when a new password is chosen.
    for (const Case& c : {Case{"empty", "", false}, Case{"a space", " ", true}}) {
        login.setPassword(c.text);
        EXPECT_EQ(login.canAdvance(), c.expected) << "password: " << c.name;
    }

    // With an address present this jumps from the password step straight to the human step,
    // without another advance.
    login.codeSignIn();
    ASSERT_EQ(login.step(), LoginStep::human);
    // The answer is well formed, so the missing image alone must be what blocks the step.
    login.setHuman(QStringLiteral("aB3xY9"));
    EXPECT_FALSE(login.canAdvance()) << "no image yet";
    loadChallenge();
    // Exactly six ASCII letters or digits, with no trimming. The accented letter and the
    // full-width digit keep the length at six, so they fail on the character and would pass a test
    // for Unicode letters and digits.
    const Case humanCases[] = {
        {"six mixed", "aB3xY9", true},
        {"six digits", "123456", true},
        {"five", "aB3xY", false},
        {"seven", "aB3xY9z", false},
        {"accented", QString::fromUtf8("aB3xYé"), false},
        {"full-width digit", QString::fromUtf8("aB3xY９"), false},
        {"space inside", "aB3 Y9", false},
        {"padded", " aB3xY9", false},
    };
    for (const Case& c : humanCases) {
        login.setHuman(c.text);
        EXPECT_EQ(login.canAdvance(), c.expected) << "human: " << c.name;
    }

    // The loop left a malformed answer in the field; the real one is needed to reach the code
    // step.
    login.setHuman(challengeAnswer());
    advance();
    ASSERT_EQ(login.step(), LoginStep::code);
    // Six ASCII digits, held as text: 012345 is valid, and reading it as a number would lose the
    // zero.
    const Case codeCases[] = {
        {"six digits", "012345", true},       {"five", "01234", false},
        {"letter", "01234a", false},          {"full-width", QString::fromUtf8("01234５"), false},
        {"trailing space", "012345 ", false},
    };
    for (const Case& c : codeCases) {
        login.setCode(c.text);
        EXPECT_EQ(login.canAdvance(), c.expected) << "code: " << c.name;
    }
}

TEST_F(AccountLoginTest, NewPasswordsMustFollowTheRuleAndMatch) {
    login.modeLink();
    ASSERT_EQ(login.mode(), LoginMode::registration);
    requestCode(QStringLiteral("new@example.org"));
    login.setCode(mailedCode(QStringLiteral("new@example.org")));
    advance();
    ASSERT_EQ(login.step(), LoginStep::newPassword) << login.error().toStdString();
    // The verified code has been exchanged for a proof, which stands for it when the registration
    // is completed.
    EXPECT_FALSE(login.proof().isEmpty());

    struct Case {
        const char* password;
        const char* confirmation;
        bool expected;
    };
    // A new password has 8 to 19 characters, just lower-case letters and digits, with at least one
    // of each, and equals its confirmation. The lengths 7, 8, 19 and 20 sit on both sides of the
    // limits. Nothing is sent in this loop.
    const Case cases[] = {
        {"lesson2026", "lesson2026", true},
        {"a1234567", "a1234567", true},                          // 8
        {"abcdefghij123456789", "abcdefghij123456789", true},    // 19
        {"a123456", "a123456", false},                           // 7
        {"abcdefghij1234567890", "abcdefghij1234567890", false}, // 20
        {"Lesson2026", "Lesson2026", false},                     // capital
        {"lesson-2026", "lesson-2026", false},                   // symbol
        {"lessonlesson", "lessonlesson", false},                 // no digit
        {"2026202620", "2026202620", false},                     // no letter
        {"lesson2026", "lesson2027", false},                     // differing confirmation
        {"lesson2026", "", false},
    };
    for (const Case& c : cases) {
        login.setPassword(QString::fromLatin1(c.password));
        login.setConfirmation(QString::fromLatin1(c.confirmation));
        EXPECT_EQ(login.canAdvance(), c.expected) << c.password << " / " << c.confirmation;
    }
}

TEST_F(AccountLoginTest, CodeSignInEndsWithTheSessionSignedIn) {
    login.setEmail(mina);
    login.forgotPassword();
    EXPECT_EQ(login.step(), LoginStep::recovery);
    // The recovery step is a choice between ways to go on, so the primary action stays off until
    // one is picked.
    EXPECT_FALSE(login.canAdvance());
    login.codeSignIn();
    EXPECT_EQ(login.mode(), LoginMode::email);
    EXPECT_EQ(login.step(), LoginStep::human); // the address was kept

    answerChallenge();
    const QString challengeId = login.challenge()->id;
    const QString answer = login.human();
    // The clock stands still unless a test moves it, so the end of the wait can be compared
    // exactly: this reading plus 60 seconds, both in the model and in the store.
    const Date sent = clock->now();
    advance();
    ASSERT_EQ(login.step(), LoginStep::code) << login.error().toStdString();
    EXPECT_EQ(sim.requestsTo("POST", "code").last().json().toObject(),
              (QJsonObject{{"email", mina},
                           {"purpose", "login"},
                           {"challenge_id", challengeId},
                           {"challenge_answer", answer}}));
    EXPECT_EQ(login.notice(), "验证码已发送，10 分钟内有效。也请检查垃圾邮件。");
    EXPECT_EQ(login.codeID(), signIn.lastMail(mina).codeId);
    EXPECT_EQ(login.resendAt(), sent.addingSeconds(60));
    EXPECT_EQ(storedCooldown(mina), sent.addingSeconds(60).unixSeconds());
    EXPECT_EQ(login.cooldownKey(),
              "parvane.mailCooldown." + hexString(Crypto::sha256(QByteArray("mina@example.org"))));

    const QString code = mailedCode();
    login.setCode(code);
    advance();
    EXPECT_EQ(sim.requestsTo("POST", "login/code").last().json().toObject(),
              (QJsonObject{{"email", mina}, {"code_id", login.codeID()}, {"code", code}}));
    ASSERT_TRUE(session.user()) << login.error().toStdString();
    EXPECT_EQ(session.user()->id, accountId);
    EXPECT_FALSE(session.token()->isEmpty());
}

TEST_F(AccountLoginTest, TheCooldownSendsNothingWhileItRuns) {
    login.codeSignIn();
    requestCode();
    const QString firstId = login.codeID();
    const int codeRequests = requestsTo("POST", "code");

    // Back, continue (re-reading the stored cooldown), a new image: straight to the code step.
    login.back();
    EXPECT_EQ(login.step(), LoginStep::address);
    // Going back keeps the code id. Together with a running cooldown it lets the next advance
    // return to the code already mailed.
    EXPECT_EQ(login.codeID(), firstId);
    advance();
    ASSERT_EQ(login.step(), LoginStep::human);
    answerChallenge();
    // Half of the 60 seconds has passed, so the cooldown still runs when the image is answered and
    // the advance makes no request for a code.
    clock->advanceSeconds(30);
    advance();
    EXPECT_EQ(login.step(), LoginStep::code);
    EXPECT_EQ(login.codeID(), firstId);
    EXPECT_EQ(requestsTo("POST", "code"), codeRequests);

    // Resend while waiting: the image step, and no request.
    EXPECT_EQ(login.resendRemaining(clock->now()), 30);
    login.resend();
    EXPECT_EQ(login.step(), LoginStep::human);
    EXPECT_TRUE(login.human().isEmpty());

    // After the wait a new code is sent.
    clock->advanceSeconds(30);
    answerChallenge();
    advance();
    EXPECT_EQ(login.step(), LoginStep::code);
    EXPECT_EQ(requestsTo("POST", "code"), codeRequests + 1);
    EXPECT_NE(login.codeID(), firstId);
}

TEST_F(AccountLoginTest, ACooldownFromAnEarlierRunBlocksWithTheWaitText) {
    login.codeSignIn();
    requestCode();

    // The program starts again: a new screen, the cooldown stored, no code id.
    AccountLogin again(&session);
    again.setEmail(mina);
    again.codeSignIn();
    ASSERT_EQ(again.step(), LoginStep::human);
    // The wait was read back from the store as the mode was chosen, before any request by this
    // model.
    EXPECT_GT(again.resendAt(), clock->now());
    await(again.loadChallenge());
    again.setHuman(challengeAnswer());
    const int sent = sim.requestCount();
    await(again.advance());
    // Without a code id there is no code step to fall back to, unlike in the previous test, so the
    // model stays here and explains the wait. The block is local: the request count does not move.
    EXPECT_EQ(again.step(), LoginStep::human);
    EXPECT_EQ(again.error(), "请在 60 秒重发间隔结束后重试。");
    EXPECT_EQ(sim.requestCount(), sent);

    // Another address is not blocked.
    signIn.addAccount("kai@example.org", "kai12345");
    again.back();
    again.setEmail(QStringLiteral("kai@example.org"));
    await(again.advance());
    ASSERT_EQ(again.step(), LoginStep::human);
    EXPECT_LT(again.resendAt(), clock->now());
    await(again.loadChallenge());
    again.setHuman(challengeAnswer());
    await(again.advance());
    EXPECT_EQ(again.step(), LoginStep::code) << again.error().toStdString();

    setLanguage("en-GB");
    again.back();
    again.setEmail(mina);
    await(again.advance());
    // The clock has not moved, so the first address is still waiting. If the other address's id
    // were kept, the advance would go to the code step instead of showing the text.
    again.codeSignIn(); // clears the code id of the other address
    await(again.loadChallenge());
    again.setHuman(challengeAnswer());
    await(again.advance());
    EXPECT_EQ(again.error(), "Wait for the 60-second resend interval, then try again.");
}

TEST_F(AccountLoginTest, TheResendCountdownRoundsUp) {
    login.codeSignIn();
    requestCode();
    const Date at = login.resendAt();
    // 41.2 seconds left show as 42 and 0.01 as 1, so the countdown does not reach zero while a
    // resend is still blocked. From resendAt on, the value may be zero or negative, and callers
    // should treat both as no wait.
    EXPECT_EQ(login.resendRemaining(at.addingSeconds(-41.2)), 42);
    EXPECT_EQ(login.resendRemaining(at.addingSeconds(-0.01)), 1);
    EXPECT_LE(login.resendRemaining(at), 0);
    EXPECT_LE(login.resendRemaining(at.addingSeconds(5)), 0);
}

TEST_F(AccountLoginTest, RegistrationCreatesTheAccountAndSignsIn) {
    const QString address = QStringLiteral("new@example.org");
    login.setEmail(QStringLiteral("New@Example.org"));
    login.modeLink();
    EXPECT_EQ(login.mode(), LoginMode::registration);
    EXPECT_EQ(login.step(), LoginStep::address);
    EXPECT_EQ(login.email(), "New@Example.org"); // the mode link keeps the address
    requestCode(login.email());
    EXPECT_EQ(sim.requestsTo("POST", "code").last().json()["purpose"].toString(), "register");

    // A wrong code keeps what was typed.
    login.setCode(QStringLiteral("000000") == mailedCode(address) ? "111111" : "000000");
    const QString wrong = login.code();
    advance();
    EXPECT_EQ(login.step(), LoginStep::code);
    EXPECT_EQ(login.error(), "验证码错误。");
    EXPECT_EQ(login.code(), wrong);

    // No new mail was requested in between: one wrong try leaves the mailed code and its id
    // usable.
    const QString code = mailedCode(address);
    login.setCode(code);
    advance();
    ASSERT_EQ(login.step(), LoginStep::newPassword) << login.error().toStdString();
    EXPECT_EQ(sim.requestsTo("POST", "code/verify").last().json().toObject(),
              (QJsonObject{{"email", address},
                           {"code_id", login.codeID()},
                           {"code", code},
                           {"purpose", "register"}}));
    login.setPassword(QStringLiteral("fresh2026"));
    login.setConfirmation(QStringLiteral("fresh2026"));
    // Copied before advancing, so the comparison does not depend on whether the model still holds
    // the proof after the account is made.
    const QString proof = login.proof();
    advance();
    // The proof travels as verification_token in place of the code and its id, and the address
    // goes out in lower case although it was typed with capitals.
    EXPECT_EQ(sim.requestsTo("POST", "register/complete").last().json().toObject(),
              (QJsonObject{{"email", address},
                           {"verification_token", proof},
                           {"password", "fresh2026"},
                           {"confirm_password", "fresh2026"}}));
    ASSERT_TRUE(session.user()) << login.error().toStdString();
    EXPECT_EQ(session.user()->email, address);
    EXPECT_TRUE(signIn.checkPassword(address, "fresh2026"));
}

TEST_F(AccountLoginTest, BackFromTheNewPasswordClearsTheProof) {
    login.resetChoice();
    EXPECT_EQ(login.mode(), LoginMode::reset);
    requestCode();
    login.setCode(mailedCode());
    advance();
    ASSERT_EQ(login.step(), LoginStep::newPassword);
    login.setPassword(QStringLiteral("typed2026"));
    login.back();
    // Back leads to the address, not to the code step: the code has already been turned into the
    // proof, which is dropped with the typed password. The code id stays, as it does when going
    // back during a cooldown.
    EXPECT_EQ(login.step(), LoginStep::address);
    EXPECT_TRUE(login.proof().isEmpty());
    EXPECT_TRUE(login.password().isEmpty());
    EXPECT_FALSE(login.codeID().isEmpty());
}

TEST_F(AccountLoginTest, AResetEndsAtThePasswordStepWithTheNotice) {
    login.setEmail(mina);
    login.forgotPassword();
    login.resetChoice(); // not preserving: back to the address, address kept
    EXPECT_EQ(login.step(), LoginStep::address);
    EXPECT_EQ(login.email(), mina);
    requestCode();
    EXPECT_EQ(sim.requestsTo("POST", "code").last().json()["purpose"].toString(), "reset");
    login.setCode(mailedCode());
    advance();
    ASSERT_EQ(login.step(), LoginStep::newPassword);
    login.setPassword(QStringLiteral("renewed26"));
    login.setConfirmation(QStringLiteral("renewed26"));
    advance();
    EXPECT_TRUE(sim.requestsTo("POST", "password/reset/complete")
                    .last()
                    .json()["verification_token"]
                    .isString());
    // Completing a reset does not sign in. The model switches to password mode with the address
    // kept, ready for the new password.
    EXPECT_EQ(login.mode(), LoginMode::password);
    EXPECT_EQ(login.step(), LoginStep::password);
    EXPECT_EQ(login.email(), mina);
    EXPECT_EQ(login.notice(), "密码已重置，请使用新密码登录。");
    EXPECT_TRUE(login.error().isEmpty());
    // Everything typed or received on the way is emptied, so the new password must be typed once
    // more and the old code cannot be used again from here. The notice outlives this clearing.
    for (const QString& field : {login.password(), login.confirmation(), login.human(),
                                 login.code(), login.proof(), login.codeID()})
        EXPECT_TRUE(field.isEmpty());
    EXPECT_FALSE(session.user());
    EXPECT_TRUE(signIn.checkPassword(mina, "renewed26"));
    EXPECT_FALSE(signIn.checkPassword(mina, "lesson2026"));
}

TEST_F(AccountLoginTest, ServiceFailuresShowTheirTextsWithoutChangingTheStep) {
    struct Case {
        const char* name;
        SimReply reply;
        const char* simplified;
        const char* english;
    };
    // The first detail is a text the model knows and translates; for 429 the service's own words
    // are replaced by a fixed text; a failure without detail gets the general one. The reply that
    // is not HTTP has null texts because its wording is not fixed here: it must merely be
    // non-empty. The last reply succeeds but lacks the email field, so it counts as unreadable.
    const Case cases[] = {
        {"detail", SimReply::detail(422, "请输入有效的邮箱地址。"), "请输入有效的邮箱地址。",
         "Enter a valid email address."},
        {"too many", SimReply::detail(429, "slow down"), "操作太频繁，请稍后重试。",
         "Too many attempts. Please try again later."},
        {"no detail", SimReply::json(500, QJsonObject{}), "请求未完成，请检查输入或稍后重试。",
         "Request failed. Check your input or try again."},
        {"not HTTP", SimReply::raw("garbage\r\n\r\n"), nullptr, nullptr},
        {"wrong record", SimReply::json(200, QJsonObject{{"address", "x"}}),
         "无法读取服务器返回的数据。", "The server’s reply could not be read."},
    };
    for (const char* language : {"zh-Hans", "en-GB"}) {
        setLanguage(language);
        const bool english = QString::fromLatin1(language) == "en-GB";
        for (const Case& c : cases) {
            // Drops the reply of the case before, so that each case meets its own.
            sim.clearScripts();
            sim.script("POST", "auth/email", c.reply, -1);
            // A new model for each case, so an error left by an earlier one cannot satisfy the
            // checks.
            AccountLogin fresh(&session);
            fresh.setEmail(mina);
            await(fresh.advance());
            EXPECT_EQ(fresh.step(), LoginStep::address) << c.name;
            EXPECT_FALSE(fresh.busy());
            EXPECT_FALSE(fresh.error().isEmpty()) << c.name;
            if (c.simplified) {
                EXPECT_EQ(fresh.error(), QString::fromUtf8(english ? c.english : c.simplified))
                    << c.name;
            }
        }
    }
}

TEST_F(AccountLoginTest, AKeyringFailureAtSignInIsShownAndSignsNobodyIn) {
    // The service accepts the code, but the token cannot be stored. The sign-in must then fail as
    // a whole: no user, no token kept in memory, and the code step still showing.
    secrets->writeFailure = Secrets::Status::failed;
    login.codeSignIn();
    requestCode();
    login.setCode(mailedCode());
    advance();
    EXPECT_FALSE(session.user());
    EXPECT_FALSE(session.token());
    EXPECT_EQ(login.step(), LoginStep::code);
    EXPECT_FALSE(login.error().isEmpty());
    EXPECT_EQ(
        login.error(),
        ServiceError(AccountIssue::message(AccountIssue::Message::keyringSave)).description());
}

TEST_F(AccountLoginTest, LoadingAChallengeReplacesOrDropsTheImage) {
    login.codeSignIn();
    login.setEmail(mina);
    // With the address set, the preserving choice moves on to the human step; the earlier
    // codeSignIn had none and stayed at the address.
    login.select(LoginMode::email, true);
    // A leftover answer, there to prove that the load empties it.
    login.setHuman(QStringLiteral("abc"));
    loadChallenge();
    ASSERT_TRUE(login.challenge());
    EXPECT_TRUE(login.human().isEmpty());

    // A successful null reply means there is no image: the old one is dropped, yet this is not an
    // error. Each scripted reply in this test serves one load, after which the simulated service
    // answers normally again.
    sim.script("GET", "challenge", SimReply::json(200, QJsonValue::Null));
    loadChallenge();
    EXPECT_FALSE(login.challenge());
    EXPECT_TRUE(login.error().isEmpty());

    // Without an image the primary action sends nothing.
    login.setHuman(QStringLiteral("ABC234"));
    const int sent = sim.requestCount();
    advance();
    EXPECT_EQ(sim.requestCount(), sent);

    sim.script("GET", "challenge", SimReply::detail(503, "Unavailable"));
    loadChallenge();
    EXPECT_FALSE(login.challenge());
    // A detail without a translation is shown as the service wrote it.
    EXPECT_EQ(login.error(), "Unavailable");

    // A cancelled load has no outcome.
    loadChallenge();
    ASSERT_TRUE(login.challenge());
    const HumanChallenge shown = *login.challenge();
    sim.script("GET", "challenge", SimReply::held());
    CancellationSource cancel;
    auto pending = login.loadChallenge(cancel.token());
    // Waits until the service holds the request, so the cancellation hits a load that is really
    // under way and not one yet to start.
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    cancel.cancel();
    await(std::move(pending));
    // The image shown before stays in place, unlike after a null or failed reply, which drop it.
    EXPECT_EQ(login.challenge(), shown);
}

TEST_F(AccountLoginTest, NothingStartsWhileARequestRuns) {
    sim.script("POST", "auth/email", SimReply::held());
    login.setEmail(mina);
    auto first = login.advance();
    // The model is busy as soon as advance() returns its task, before anything awaits it; the two
    // calls below rely on this.
    ASSERT_TRUE(login.busy());
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    auto second = login.advance();
    auto image = login.loadChallenge();
    // Both finish while the first request is still held, so they are turned away at once rather
    // than queued behind it. The single recorded request confirms it.
    await(std::move(second));
    await(std::move(image));
    EXPECT_EQ(sim.requestCount(), 1);
    sim.releaseHeld(0);
    await(std::move(first));
    EXPECT_FALSE(login.busy());
    EXPECT_EQ(login.step(), LoginStep::password);
}

TEST_F(AccountLoginTest, SecondaryActionsMoveAsTheButtonsSay) {
    continueWith(mina);
    login.setPassword(QStringLiteral("typed"));
    login.forgotPassword();
    EXPECT_EQ(login.step(), LoginStep::recovery);
    EXPECT_EQ(login.password(), "typed"); // kept until a choice is made
    login.back();                         // recovery: password sign-in, address kept
    EXPECT_EQ(login.mode(), LoginMode::password);
    EXPECT_EQ(login.step(), LoginStep::password);
    // Leaving the recovery step is itself a choice of password sign-in, and that clears what was
    // typed.
    EXPECT_TRUE(login.password().isEmpty());

    login.back();
    EXPECT_EQ(login.step(), LoginStep::address);
    login.modeLink();
    EXPECT_EQ(login.mode(), LoginMode::registration);
    EXPECT_EQ(login.step(), LoginStep::address);
    EXPECT_EQ(login.email(), mina);
    // The same action works both ways: registration from password mode, and password mode from
    // registration.
    login.modeLink();
    EXPECT_EQ(login.mode(), LoginMode::password);

    login.codeSignIn();
    EXPECT_EQ(login.step(), LoginStep::human);
    login.passwordSignIn();
    EXPECT_EQ(login.mode(), LoginMode::password);
    EXPECT_EQ(login.step(), LoginStep::password);

    // Without an address, a preserving choice starts at the address step.
    login.setEmail(QStringLiteral("   "));
    login.codeSignIn();
    EXPECT_EQ(login.step(), LoginStep::address);
}

TEST_F(AccountLoginTest, ChoosingALanguageWritesTheStandardStore) {
    QSignalSpy changes(&login, &AccountLogin::changed);
    login.setLanguage(InterfaceLanguage::english);
    // Nobody is signed in yet, so the choice goes to the shared store; the account's own store
    // receives it at sign-in, as checked at the end.
    EXPECT_EQ(Defaults::standard().string("parvaneInterfaceLanguage"), "en-GB");
    EXPECT_EQ(login.language(), InterfaceLanguage::english);
    EXPECT_EQ(changes.size(), 1);

    // The account takes the choice over at sign-in.
    continueWith(mina);
    login.setPassword(QStringLiteral("lesson2026"));
    advance();
    answerChallenge();
    advance();
    ASSERT_TRUE(session.user());
    EXPECT_EQ(AccountWorkspace::defaults().string("parvaneInterfaceLanguage"), "en-GB");
}

TEST(SignInRecords, VerifiedEmailAndEmailProofNeedTheirOneField) {
    // Extra keys are ignored, but the one needed field must be a string: a number, a null or a
    // missing key gives no record at all, not one with an empty value.
    EXPECT_EQ(VerifiedEmail::fromJson(QJsonObject{{"email", "a@b.c"}, {"x", 1}})->email, "a@b.c");
    EXPECT_FALSE(VerifiedEmail::fromJson(QJsonObject{{"email", 1}}));
    EXPECT_FALSE(VerifiedEmail::fromJson(QJsonObject{}));
    EXPECT_EQ(EmailProof::fromJson(QJsonObject{{"verification_token", "v"}})->verificationToken,
              "v");
    EXPECT_FALSE(EmailProof::fromJson(QJsonObject{{"verification_token", QJsonValue::Null}}));
}
