/*
 * Drives the sign-in view with simulated keys and clicks against the loopback service, and checks
 * the visible controls, the login state behind them and the requests that reached the simulator.
 * The view tests share one fixture that finds controls by object name and waits for a step to
 * settle, because replies arrive while events are processed. An answer to the image or a mailed
 * code is read back from the simulator, so it can be fetched only after the matching request has
 * been served. The avatar tests use no service; they empty the picture cache first, since its
 * content would otherwise carry over from one test to the next.
 */
#include "account/views/SignInView.h"

#include "SignInFixture.h"
#include "account/views/AccountAvatar.h"
#include "account/views/SignInWidgets.h"
#include "support/Screenshot.h"
#include "support/Wait.h"
#include "widgets/CaptionImageCache.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

class SignInViewTest : public parvane::testing::SignInFixture {
protected:
    SignInViewTest() {
        view.resize(1040, 720);
        view.show();
    }

    template <typename T = QWidget> T* find(const char* name) {
        return view.findChild<T*>(QString::fromLatin1(name));
    }
    /// The visible control of that name in the current form, or null.
    template <typename T = QWidget> T* shown(const char* name) {
        // The search goes through the whole widget tree, so it also meets controls that are hidden
        // at the moment; isVisibleTo() leaves those out. Tests rely on the null result to show
        // that a control is absent from the current step.
        for (T* widget : view.findChildren<T*>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(&view))
                return widget;
        return nullptr;
    }
    bool waitFor(const std::function<bool()>& condition) { return support::waitFor(condition); }
    // Types behind what the field already holds and does not clear it: "fresh" and then "2026"
    // leave "fresh2026". A test that wants a different text has to clear the field first.
    void type(const char* field, const QString& text) {
        auto* edit = shown<QLineEdit>(field);
        ASSERT_TRUE(edit) << field;
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
    // A click on a disabled button would simply be lost and show up later as a timeout, so the
    // enabled state is asserted first, with the button's name. A failed ASSERT returns from this
    // helper only, not from the test that called it.
    void click(const char* name) {
        auto* button = shown<QAbstractButton>(name);
        ASSERT_TRUE(button) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Looks for a label first, then for a button. The result is empty both for a control without
    // text and for one that is not on show, so comparing with an empty string covers either.
    QString textOf(const char* name) {
        if (auto* label = shown<QLabel>(name))
            return label->text();
        if (auto* button = shown<QAbstractButton>(name))
            return button->text();
        return {};
    }
    // The step alone is not enough: while a request still runs the controls are disabled, and the
    // next click() would fail. A timeout reports the step that was reached and the login's error.
    void waitForStep(LoginStep step) {
        ASSERT_TRUE(waitFor([&] { return view.login().step() == step && !view.login().busy(); }))
            << "step " << int(view.login().step()) << " error "
            << view.login().error().toStdString();
    }
    /// Saves a picture of the view once its layout has caught up.
    void grab(const QString& name) {
        QCoreApplication::sendPostedEvents();
        parvane::support::grabToPng(&view, name);
    }
    // The picture comes with a request of its own, after the step has been entered. Tests wait for
    // it before they call challengeAnswer(), which answers the challenge issued last.
    void waitForImage() {
        ASSERT_TRUE(waitFor([&] { return shown("challengeImage") != nullptr; }));
    }

    // Holds a pointer to the base fixture's session. As a member of the derived class it is built
    // after the session and destroyed before it, so the pointer stays valid for the view's whole
    // life.
    SignInView view{&session};
};

} // namespace

TEST_F(SignInViewTest, TypingTheAddressAndTheCodeSignsIn) {
    type("emailField", QStringLiteral("Mina@Example.org"));
    EXPECT_EQ(view.login().email(), "Mina@Example.org");
    EXPECT_FALSE(shown("backButton"));
    grab(QStringLiteral("signin-address"));
    // Return in the field does what a click on the primary button does; the code step below is
    // sent the same way.
    QTest::keyClick(shown<QLineEdit>("emailField"), Qt::Key_Return);
    waitForStep(LoginStep::password);
    // The login keeps the capitals as typed, but once the address is sent the subtitle shows it in
    // small letters.
    EXPECT_EQ(textOf("subtitleLabel"), "mina@example.org");

    click("codeSignInLink");
    waitForStep(LoginStep::human);
    waitForImage();
    // Entering the step loads exactly one image by itself, with no click needed. The button stays
    // off as long as the answer is empty.
    EXPECT_EQ(requestsTo("GET", "challenge"), 1);
    EXPECT_FALSE(shown<QAbstractButton>("primaryButton")->isEnabled());
    // Typed in small letters, whatever case the simulator holds the answer in, and it must still
    // be accepted.
    type("humanField", challengeAnswer().toLower());
    grab(QStringLiteral("signin-challenge"));
    click("primaryButton");
    waitForStep(LoginStep::code);
    EXPECT_EQ(textOf("noticeLabel"), "验证码已发送，10 分钟内有效。也请检查垃圾邮件。");
    // The fake clock has not been moved since the code was sent, so the whole 60 seconds are left
    // however long the test itself takes.
    EXPECT_EQ(textOf("resendButton"), "重发（60秒）");
    EXPECT_FALSE(shown<QAbstractButton>("resendButton")->isEnabled());

    type("codeField", signIn.lastMail("mina@example.org").code);
    grab(QStringLiteral("signin-code"));
    QTest::keyClick(shown<QLineEdit>("codeField"), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session.user().has_value(); }))
        << view.login().error().toStdString();
    EXPECT_EQ(session.user()->id, accountId);
}

// Text put into a field through its accessible interface, as assistive tools do, reaches the
// form as typed text does: the step's button comes on and the step goes on with that text.
TEST_F(SignInViewTest, TextSetThroughTheAccessibleInterfaceReachesTheForm) {
    const auto setAccessibly = [&](const char* name, const QString& text) {
        auto* edit = shown<QLineEdit>(name);
        ASSERT_TRUE(edit) << name;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(edit);
        ASSERT_TRUE(face && face->editableTextInterface()) << name;
        // The range from 0 to the current length covers all the old text, so this replaces it and
        // does not append. No key press is involved, so a form that listened for keys alone would
        // miss the change.
        face->editableTextInterface()->replaceText(0, int(edit->text().size()), text);
    };
    setAccessibly("emailField", QStringLiteral("mina@example.org"));
    EXPECT_EQ(view.login().email(), "mina@example.org");
    EXPECT_TRUE(shown<QAbstractButton>("primaryButton")->isEnabled());
    click("primaryButton");
    waitForStep(LoginStep::password);
    setAccessibly("passwordField", QStringLiteral("abc12345"));
    EXPECT_EQ(view.login().password(), "abc12345");
    EXPECT_TRUE(shown<QAbstractButton>("primaryButton")->isEnabled());
}

TEST_F(SignInViewTest, ACodeSignInOfAnUnknownAddressLeadsOnToRegistration) {
    type("emailField", QStringLiteral("new@example.org"));
    click("primaryButton");
    waitForStep(LoginStep::password);
    // An address without an account passes the address step like any other, so nothing on the
    // password step gives it away.
    EXPECT_FALSE(shown("registerInsteadButton"));
    click("codeSignInLink");
    waitForStep(LoginStep::human);
    waitForImage();
    EXPECT_FALSE(shown("registerInsteadButton")) << "nothing was refused yet";
    type("humanField", challengeAnswer());
    click("primaryButton");
    // The refusal does not lead to the code step, so the test waits for the error text. An idle
    // login alone would prove nothing, as it is also idle before a request starts.
    ASSERT_TRUE(waitFor([&] { return !view.login().busy() && !view.login().error().isEmpty(); }));
    EXPECT_EQ(textOf("errorLabel"), "该邮箱尚未注册。");
    EXPECT_EQ(textOf("registerInsteadButton"), "用此邮箱创建账号");
    grab(QStringLiteral("signin-unknown-address"));

    // The offer starts registration for the same address with a new image to answer.
    const int challenges = requestsTo("GET", "challenge");
    click("registerInsteadButton");
    EXPECT_EQ(view.login().mode(), LoginMode::registration);
    waitForImage();
    // The count was taken just before the click, so this shows that registration asks for one new
    // image and does not reuse the answered one.
    EXPECT_EQ(requestsTo("GET", "challenge"), challenges + 1);
    EXPECT_FALSE(shown("registerInsteadButton"));
    EXPECT_EQ(textOf("errorLabel"), QString());
    EXPECT_EQ(textOf("subtitleLabel"), "new@example.org");
    type("humanField", challengeAnswer());
    click("primaryButton");
    waitForStep(LoginStep::code);
    // The purpose stored with the mail tells a registration code from a sign-in code, which the
    // code step alone would not show.
    EXPECT_EQ(signIn.lastMail("new@example.org").purpose, "register");
}

TEST_F(SignInViewTest, WhileARequestRunsEveryControlIsDisabled) {
    type("emailField", QStringLiteral("mina@example.org"));
    // A held reply keeps the request open until releaseHeld(), so the busy state can be examined
    // at leisure and does not depend on timing.
    sim.script("POST", "auth/email", SimReply::held());
    click("primaryButton");
    ASSERT_TRUE(waitFor([&] { return sim.heldCount() == 1; }));
    EXPECT_TRUE(view.login().busy());
    auto* primary = shown<PrimaryButton>("primaryButton");
    ASSERT_TRUE(primary);
    EXPECT_TRUE(primary->busy());
    // These names are all on show in the address step; shown() would give null for a control of
    // another step. isEnabled() is also false when a parent is disabled, so it does not matter
    // whether the form switches off single controls or their container.
    for (const char* name : {"primaryButton", "emailField", "modeLink", "forgotPasswordLink",
                             "languagePicker", "websiteLink"})
        EXPECT_FALSE(shown(name)->isEnabledTo(nullptr) && shown(name)->isEnabled()) << name;
    grab(QStringLiteral("signin-busy"));
    sim.releaseHeld(0);
    waitForStep(LoginStep::password);
    EXPECT_TRUE(shown("languagePicker")->isEnabled());
    EXPECT_TRUE(shown("passwordField")->isEnabled());
}

TEST_F(SignInViewTest, ChoosingEnglishRedrawsEveryTextAndKeepsWhatWasTyped) {
    type("emailField", QStringLiteral("mina@example.org"));
    EXPECT_EQ(textOf("titleLabel"), "欢迎回来");
    auto* picker = shown<QComboBox>("languagePicker");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(1), "繁體中文");
    picker->setCurrentIndex(2);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test has to emit it to stand for that choice.
    emit picker->activated(2);
    ASSERT_TRUE(waitFor([&] { return textOf("titleLabel") == "Welcome back"; }));
    // The choice is stored under the same key that setLanguage() writes.
    EXPECT_EQ(Defaults::standard().string("parvaneInterfaceLanguage"), "en-GB");
    EXPECT_EQ(textOf("primaryButton"), "Continue");
    EXPECT_EQ(textOf("modeLink"), "Create an account");
    EXPECT_EQ(textOf("websiteLink"), "Website");
    EXPECT_EQ(shown<QLineEdit>("emailField")->text(), "mina@example.org");
    EXPECT_EQ(view.login().step(), LoginStep::address);

    click("modeLink");
    EXPECT_EQ(textOf("titleLabel"), "Create your account");
    EXPECT_EQ(textOf("modeLink"), "Already have an account? Sign in");
    grab(QStringLiteral("signin-register-english"));
}

TEST_F(SignInViewTest, AnImageThatIsNotStrictBase64OffersALoadButton) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(10, 10, QImage::Format_RGB32).save(&buffer, "PNG");
    // The picture itself is a good PNG; only the line break after the eighth character spoils the
    // text. A lenient decoder, such as Qt's by default, would skip the break and show the image,
    // so this proves that the view decodes strictly.
    const QString wrapped = QString::fromLatin1(png.toBase64()).insert(8, u'\n');
    sim.script("GET", "challenge",
               SimReply::json(200, QJsonObject{{"id", "c1"}, {"image_base64", wrapped}}));
    view.login().setEmail(QStringLiteral("mina@example.org"));
    view.login().codeSignIn();
    waitForStep(LoginStep::human);
    ASSERT_TRUE(waitFor([&] { return view.login().challenge().has_value(); }));
    EXPECT_TRUE(shown("loadChallengeButton"));
    EXPECT_FALSE(shown("challengeImage"));
    // The challenge arrived even though its picture could not be shown, so an answer can still be
    // typed and sent.
    type("humanField", QStringLiteral("ABC234"));
    EXPECT_TRUE(shown("primaryButton")->isEnabled());

    // Asking again brings a good image.
    click("loadChallengeButton");
    waitForImage();
    EXPECT_FALSE(shown("loadChallengeButton"));
}

TEST_F(SignInViewTest, StepsShowTheirOwnControls) {
    // Recovery: two choices and no primary button.
    type("emailField", QStringLiteral("mina@example.org"));
    click("forgotPasswordLink");
    EXPECT_EQ(textOf("titleLabel"), "选择登录方式");
    EXPECT_FALSE(shown("primaryButton"));
    EXPECT_TRUE(shown("resetChoice"));
    EXPECT_TRUE(shown("backButton"));
    grab(QStringLiteral("signin-recovery"));

    // Registration: the code step has no password sign-in and continues.
    click("backButton"); // recovery goes back to the password step
    EXPECT_EQ(view.login().step(), LoginStep::password);
    // Recovery was opened from the address step, yet it went back to the password step, so a
    // second step back is needed to reach the address and its mode link.
    click("backButton");
    click("modeLink");
    // The earlier address is still in the field, and type() would add to it.
    shown<QLineEdit>("emailField")->clear();
    type("emailField", QStringLiteral("kai@example.org"));
    click("primaryButton");
    waitForStep(LoginStep::human);
    waitForImage();
    type("humanField", challengeAnswer());
    click("primaryButton");
    waitForStep(LoginStep::code);
    EXPECT_FALSE(shown("passwordSignInLink"));
    EXPECT_EQ(textOf("primaryButton"), "下一步");

    // The resend countdown rounds up and reads "Resend" once the wait is over.
    clock->advanceSeconds(18.8); // 41.2 s left
    // Setting a code redraws the form, which reads the clock again. Of 60 seconds 18.8 have
    // passed, so 41.2 are left and are shown as 42; another 41.2 bring the wait to exactly zero,
    // and the button comes on.
    view.login().setCode(QStringLiteral("1"));
    EXPECT_EQ(textOf("resendButton"), "重发（42秒）");
    clock->advanceSeconds(41.2);
    view.login().setCode(QStringLiteral("12"));
    EXPECT_EQ(textOf("resendButton"), "重新发送");
    EXPECT_TRUE(shown("resendButton")->isEnabled());
    EXPECT_EQ(SignInView::resendTitle(42), "重发（42秒）");
    // The static title follows the stored language at once, without a view being redrawn. The last
    // line goes back to Chinese, the language the other expectations are written in.
    setLanguage("en-GB");
    EXPECT_EQ(SignInView::resendTitle(42), "Resend (42s)");
    setLanguage("zh-Hans");
}

TEST_F(SignInViewTest, TheNewPasswordStepWarnsOfADifferentConfirmation) {
    view.login().modeLink();
    type("emailField", QStringLiteral("new@example.org"));
    click("primaryButton");
    waitForStep(LoginStep::human);
    waitForImage();
    type("humanField", challengeAnswer());
    click("primaryButton");
    waitForStep(LoginStep::code);
    type("codeField", signIn.lastMail("new@example.org").code);
    click("primaryButton");
    waitForStep(LoginStep::newPassword);
    EXPECT_EQ(textOf("titleLabel"), "设置密码");
    EXPECT_EQ(textOf("primaryButton"), "创建账号");

    type("passwordField", QStringLiteral("fresh2026"));
    EXPECT_FALSE(shown("mismatchLabel"));
    // The warning starts with the first differing confirmation, not while that field is empty.
    // "fresh" is only the beginning of "fresh2026" and counts as different; typing "2026" behind
    // it completes the match.
    type("confirmationField", QStringLiteral("fresh"));
    EXPECT_TRUE(shown("mismatchLabel"));
    EXPECT_FALSE(shown("primaryButton")->isEnabled());
    type("confirmationField", QStringLiteral("2026"));
    EXPECT_FALSE(shown("mismatchLabel"));
    EXPECT_EQ(shown<QLineEdit>("passwordField")->echoMode(), QLineEdit::Password);
    grab(QStringLiteral("signin-new-password"));
    click("primaryButton");
    ASSERT_TRUE(waitFor([&] { return session.user().has_value(); }));
}

TEST_F(SignInViewTest, ServiceErrorsArePlainText) {
    sim.script("POST", "auth/email", SimReply::detail(422, "<b>bold</b>"));
    type("emailField", QStringLiteral("mina@example.org"));
    click("primaryButton");
    ASSERT_TRUE(waitFor([&] { return !view.login().error().isEmpty(); }));
    auto* error = shown<QLabel>("errorLabel");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "<b>bold</b>");
    // text() returns the raw string in either format, so the check above would also pass for a
    // label that renders markup. By default QLabel guesses the format and would show this text in
    // bold, without its tags.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
}

TEST_F(SignInViewTest, TheFooterOpensTheWebsiteAndChecksForUpdates) {
    QUrl opened;
    // The opener takes the address in place of a browser, so the test can look at it and nothing
    // is opened.
    view.setLinkOpener([&](const QUrl& url) { opened = url; });
    EXPECT_FALSE(shown("updateButton"));
    int checks = 0;
    // The update button appears only once there is a check to run.
    view.setUpdateCheck([&] { ++checks; });
    click("updateButton");
    click("websiteLink");
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(opened.scheme(), "https");

    // The variable is read anew at each call and belongs to the whole process, so it is removed at
    // the end. A plain http value is passed over in favour of an https address.
    qputenv("PARVANE_WEBSITE_URL", "http://example.org/");
    EXPECT_EQ(SignInView::websiteAddress().scheme(), "https"); // plain http is not taken
    qputenv("PARVANE_WEBSITE_URL", "https://school.example.org/parvane");
    EXPECT_EQ(SignInView::websiteAddress(), QUrl("https://school.example.org/parvane"));
    qunsetenv("PARVANE_WEBSITE_URL");
}

namespace {

// One opaque colour in a lossless format, so the avatar test can compare pixels exactly.
QString pngBase64(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

AccountUser userWith(std::optional<QString> avatar) {
    AccountUser user;
    user.id = QStringLiteral("A1");
    user.avatarBase64 = std::move(avatar);
    return user;
}

} // namespace

TEST(AccountAvatarView, ShowsThePreviewElseTheStoredPictureElseTheSymbol) {
    CaptionImageCache::clearForTesting();
    const QString red = pngBase64(40, 20, Qt::red);
    const QString blue = pngBase64(20, 40, Qt::blue);
    QString wrapped = red;
    wrapped.insert(4, u'\n');

    struct Case {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> preview;
        bool picture;
        QColor centre; // what the middle of the circle shows with a picture
    };
    // A preview replaces the stored picture even when it cannot be decoded: the fourth case shows
    // the symbol, not the stored red. The last case is valid base64 whose bytes are no image, so
    // decoding fails one stage later than with the line break.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, {}},
        {"stored", red, std::nullopt, true, Qt::red},
        {"preview wins", red, blue, true, Qt::blue},
        {"bad preview shows the symbol", red, QStringLiteral("not base64!"), false, {}},
        {"stored with a line break", wrapped, std::nullopt, false, {}},
        {"bytes that are no image",
         QString::fromLatin1(QByteArray("hello").toBase64()),
         std::nullopt,
         false,
         {}},
    };
    for (const Case& c : cases) {
        AccountAvatar avatar(userWith(c.stored), 76, c.preview);
        EXPECT_EQ(avatar.size(), QSize(76, 76)) << c.name;
        EXPECT_EQ(avatar.showsPicture(), c.picture) << c.name;
        // On a scaled screen the grabbed picture can have more than 76 pixels a side, so the
        // positions below come from its own size.
        const QImage drawn = avatar.grab().toImage();
        if (c.picture) {
            EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), c.centre) << c.name;
            // Filled: a landscape picture still reaches the top and bottom of the circle.
            EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 2), c.centre) << c.name;
            // The portrait picture has to reach the sides in the same way: 20 by 40 must grow to
            // 76 by 152 to cover the circle.
            EXPECT_EQ(drawn.pixelColor(2, drawn.height() / 2), c.centre) << c.name;
        }
    }
}

TEST(AccountAvatarView, OneTextIsDecodedOnceWhateverTheSize) {
    CaptionImageCache::clearForTesting();
    const QString picture = pngBase64(64, 64, Qt::green);
    AccountAvatar small(userWith(picture));
    AccountAvatar large(userWith(picture), 76);
    EXPECT_EQ(small.size(), QSize(30, 30));
    // Both avatars are painted before the cache is counted. They share one text at 30 and 76
    // pixels, so a cache keyed by size as well would hold two entries.
    small.grab();
    large.grab();
    EXPECT_EQ(CaptionImageCache::cachedCount(), 1);
    EXPECT_TRUE(CaptionImageCache::contains(picture));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&small);
    ASSERT_TRUE(accessible);
    // Assistive tools are told that the avatar is invisible and has no name, so a screen reader
    // has nothing to announce for it.
    EXPECT_TRUE(accessible->state().invisible);
    EXPECT_TRUE(accessible->text(QAccessible::Name).isEmpty());
    parvane::support::grabToPng(&large, QStringLiteral("avatar-76"));
    AccountAvatar placeholder(userWith(std::nullopt), 76);
    parvane::support::grabToPng(&placeholder, QStringLiteral("avatar-placeholder-76"));
}

TEST_F(SignInViewTest, AWrongPasswordShowsThePasswordAgainAndTheAddressStaysThroughRecovery) {
    type("emailField", QStringLiteral("mina@example.org"));
    click("primaryButton");
    waitForStep(LoginStep::password);
    type("passwordField", QStringLiteral("wrong2026"));
    click("primaryButton");
    // A password sign-in passes through the image challenge as well, so a wrong password is
    // refused only after the answer has been sent.
    waitForStep(LoginStep::human);
    waitForImage();
    type("humanField", challengeAnswer());
    click("primaryButton");
    ASSERT_TRUE(waitFor([&] { return !view.login().error().isEmpty() && !view.login().busy(); }));
    auto* password = shown<QLineEdit>("passwordField");
    ASSERT_TRUE(password);
    // The refused password stays in its field, so it can be corrected and need not be typed again.
    EXPECT_EQ(password->text(), "wrong2026");
    EXPECT_EQ(textOf("errorLabel"), "邮箱或密码错误。");
    EXPECT_EQ(textOf("subtitleLabel"), "mina@example.org");
    grab(QStringLiteral("signin-wrong-password"));

    // "Forgot password", then "Reset your password": the address is still there.
    click("forgotPasswordLink");
    click("resetChoice");
    EXPECT_EQ(view.login().mode(), LoginMode::reset);
    EXPECT_EQ(textOf("titleLabel"), "找回密码");
    ASSERT_TRUE(shown<QLineEdit>("emailField"));
    EXPECT_EQ(shown<QLineEdit>("emailField")->text(), "mina@example.org");
    EXPECT_TRUE(shown("primaryButton")->isEnabled());

    // From the address step too, before anything was sent.
    click("modeLink");
    shown<QLineEdit>("emailField")->clear();
    type("emailField", QStringLiteral("kai@example.org"));
    click("forgotPasswordLink");
    click("resetChoice");
    // This address was only typed and never sent, and it still has to reach the reset form.
    EXPECT_EQ(shown<QLineEdit>("emailField")->text(), "kai@example.org");
}
