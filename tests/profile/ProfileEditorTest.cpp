/*
 * Exercises the profile editor and the profile's small text helpers on a signed-in session, with
 * the simulated service answering the saves. An editor is first filled by load(), then changed
 * through its setters, and save() either refuses on the spot or sends a PATCH to "me" and stays
 * busy until the reply is handled. Success is seen as the saved signal and a changed session user,
 * failure as a text with the edits left in place. Scripted and held replies let a test choose the
 * answer and its moment.
 */
#include "account/AccountProfile.h"
#include "account/AccountProfileEditor.h"
#include "account/AccountSession.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;
using parvane::support::awaitTask;
using parvane::support::ServiceSimFixture;

namespace {

// Starts each test signed in as a user whose stored nickname, at 45 characters, is longer than the
// editor accepts, so that loading has something to cut.
class ProfileEditorTest : public ServiceSimFixture {
protected:
    ProfileEditorTest() {
        QJsonObject user = sampleUser(QString(45, QChar('n')));
        user["bio"] = "Year 13";
        user["tags"] = QJsonArray{"a", "b", "c"};
        token = accounts.add(user);
        secrets->items.insert({"com.parvane.account.session", "current"}, token.toUtf8());
        awaitTask(session.restore());
    }
    /// Saves and waits until the editor is no longer busy.
    void saveAndWait(AccountProfileEditor& editor) {
        // A save that is sent ends later, in the event loop, so the wait is needed before any
        // result is read. A refused save never becomes busy and the wait ends at once.
        editor.save();
        ASSERT_TRUE(support::waitFor([&] { return !editor.busy(); }));
    }

    QString token;
    AccountSession session;
};

} // namespace

TEST_F(ProfileEditorTest, LoadsAndKeepsTheLimits) {
    ASSERT_TRUE(session.user());
    AccountProfileEditor editor(session);
    editor.load();
    EXPECT_EQ(editor.nickname(), QString(40, QChar('n'))) << "a stored nickname is cut to 40";
    EXPECT_EQ(editor.bio(), "Year 13");
    EXPECT_EQ(editor.tags(), "a, b, c");
    EXPECT_FALSE(editor.avatar());
    EXPECT_EQ(editor.avatarHint(), "JPG、PNG 或 WebP，12 MB 以下。");

    // The setters cut text that is too long instead of refusing it: 500 characters become 300.
    editor.setBio(QString(500, QChar(u'字')));
    EXPECT_EQ(editor.bio(), QString(300, QChar(u'字')));
    // A family emoji is one character of several code points.
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // Holds 41 emoji, one over the limit. Each takes 8 QChars, so forty whole ones are 320 QChars;
    // a limit counted with QString::size() would keep only five.
    QString forty;
    for (int i = 0; i < 41; ++i)
        forty += family;
    editor.setNickname(forty);
    EXPECT_EQ(AccountProfileEditor::length(editor.nickname()), 40);

    editor.setNickname(" \n\t ");
    EXPECT_FALSE(editor.canSave()) << "blanks only";
    editor.setNickname("  Mina  ");
    EXPECT_TRUE(editor.canSave());
}

TEST_F(ProfileEditorTest, TagRules) {
    // The full-width and the plain comma both separate; tags are trimmed and empty ones dropped,
    // so the seven pieces here leave three tags.
    EXPECT_EQ(AccountProfileEditor::tagList("math，physics, ,chem,,"),
              QStringList({"math", "physics", "chem"}));
    EXPECT_EQ(AccountProfileEditor::tagList("a, a"), QStringList({"a", "a"})) << "duplicates stay";
    // Both limits are inclusive: eight tags of twenty characters pass, while a ninth tag or a
    // twenty-first character fails.
    const QString twenty(20, QChar('t'));
    QStringList eight;
    for (int i = 0; i < 8; ++i)
        eight.append(twenty);
    EXPECT_TRUE(AccountProfileEditor::tagsAllowed(eight));
    EXPECT_FALSE(AccountProfileEditor::tagsAllowed(eight + QStringList{"x"}));
    EXPECT_FALSE(AccountProfileEditor::tagsAllowed({twenty + "x"}));

    AccountProfileEditor editor(session);
    editor.load();
    // Nine tags can be typed in, since the limit is checked by save() and not by the setter.
    editor.setTags(eight.join(",") + ",ninth");
    const int before = sim.requestCount();
    editor.save();
    EXPECT_EQ(editor.failure(), "最多 8 个标签，每个不超过 20 字。");
    EXPECT_FALSE(editor.busy());
    EXPECT_EQ(sim.requestCount(), before) << "nothing is sent";
}

TEST_F(ProfileEditorTest, SavesThroughTheServiceAndCloses) {
    AccountProfileEditor editor(session);
    editor.load();
    QSignalSpy saved(&editor, &AccountProfileEditor::saved);
    // The surrounding blanks matter: canSave() looks for something other than blanks, but the
    // nickname is not trimmed before it is sent.
    editor.setNickname(" Mina K. ");
    editor.setTags("physics，art");
    saveAndWait(editor);
    ASSERT_EQ(saved.size(), 1);
    const SimRequest patch = sim.requestsTo("PATCH", "me").last();
    EXPECT_EQ(patch.json()["nickname"], " Mina K. ") << "sent as typed";
    EXPECT_EQ(patch.json()["tags"], QJsonValue(QJsonArray{"physics", "art"}));
    // With no new picture chosen the key is left out altogether, not sent as empty or null.
    EXPECT_FALSE(patch.json().toObject().contains("avatar_base64"));
    EXPECT_EQ(session.user()->nickname, " Mina K. ");

    editor.setAvatar("iVBORw0KGgo=");
    EXPECT_EQ(editor.avatarHint(), "预览已更新。保存资料后应用到账号。");
    saveAndWait(editor);
    EXPECT_EQ(sim.requestsTo("PATCH", "me").last().json()["avatar_base64"], "iVBORw0KGgo=");
}

// While a chosen picture is being made nothing is saved; whichever way its making ends, the
// save is possible again.
TEST_F(ProfileEditorTest, NothingIsSavedWhileAChosenPictureIsMade) {
    AccountProfileEditor editor(session);
    editor.load();
    const int before = sim.requestCount();
    // The rounds share one editor on purpose: "made" sets a picture in the first, and the two
    // failed endings after it must not drop it. Each beginAvatar() needs one of these three
    // endings before a save is possible again.
    for (const char* ending : {"made", "unreadable", "too large"}) {
        editor.beginAvatar();
        EXPECT_FALSE(editor.canSave()) << ending;
        // Called directly, so the refusal is shown to be in save() itself and not only in a
        // disabled button.
        editor.save();
        EXPECT_FALSE(editor.busy()) << ending;
        EXPECT_EQ(sim.requestCount(), before) << ending;
        if (std::string(ending) == "made")
            editor.setAvatar("iVBORw0KGgo=");
        else if (std::string(ending) == "unreadable")
            editor.avatarUnreadable();
        else
            editor.avatarTooLarge();
        EXPECT_FALSE(editor.avatarPending()) << ending;
        EXPECT_TRUE(editor.canSave()) << ending;
    }
    saveAndWait(editor);
    EXPECT_EQ(sim.requestsTo("PATCH", "me").last().json()["avatar_base64"], "iVBORw0KGgo=")
        << "the picture made earlier goes with the save";
}

TEST_F(ProfileEditorTest, EveryFailureStaysOnTheFailureLine) {
    struct Row {
        const char* name;
        SimReply reply;
        // An empty text means that any failure line will do, as long as there is one.
        QString text;
    };
    // A 422 shows the service's own detail, a 429 shows a fixed line whatever its detail says, and
    // a reply without a detail gets the general line. The last row is a 200 whose body is not a
    // user record: the status alone does not make a success.
    const Row rows[] = {
        {"detail", SimReply::detail(422, "昵称太长"), "昵称太长"},
        {"too many", SimReply::detail(429, "x"), "操作太频繁，请稍后重试。"},
        {"no detail", SimReply::text(500, "oops"), "请求未完成，请检查输入或稍后重试。"},
        {"not the record", SimReply::json(200, QJsonObject{{"x", 1}}), ""},
    };
    for (const Row& row : rows) {
        // A new editor for each row, so no failure text can carry over from the row before.
        AccountProfileEditor editor(session);
        editor.load();
        editor.setBio("kept");
        editor.setAvatar("AAAA");
        QSignalSpy saved(&editor, &AccountProfileEditor::saved);
        sim.script("PATCH", "me", row.reply);
        saveAndWait(editor);
        EXPECT_EQ(saved.size(), 0) << row.name;
        EXPECT_FALSE(editor.failure().isEmpty()) << row.name;
        if (!row.text.isEmpty()) {
            EXPECT_EQ(editor.failure(), row.text) << row.name;
        }
        EXPECT_EQ(editor.bio(), "kept") << row.name;
        EXPECT_EQ(editor.avatar(), "AAAA") << row.name;
    }
}

TEST_F(ProfileEditorTest, ATokenChangedDuringTheSaveIsAFailure) {
    AccountProfileEditor editor(session);
    editor.load();
    QSignalSpy saved(&editor, &AccountProfileEditor::saved);
    sim.script("PATCH", "me", SimReply::held());
    editor.save();
    // The request must have reached the service before the logout; otherwise the test would not
    // cover a token that goes while a save is under way.
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    // Taken before the logout, after which the session has no user to read the id from.
    const QJsonObject record = accounts.user(session.user()->id);
    awaitTask(session.logout());
    // The reply itself is a good one, so the failure can only come from the session having changed
    // meanwhile.
    sim.answerHeld(0, SimReply::json(200, record));
    ASSERT_TRUE(support::waitFor([&] { return !editor.busy(); }));
    EXPECT_EQ(saved.size(), 0);
    EXPECT_EQ(editor.failure(), "请重新登录。");

    editor.save();
    ASSERT_TRUE(support::waitFor([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.failure(), "请重新登录。") << "without a token";
}

TEST_F(ProfileEditorTest, ProfileTextsAndDeferredSignOut) {
    // A long id is shown by its first group of eight characters; a shorter one without a hyphen is
    // shown whole.
    EXPECT_EQ(AccountProfile::shortId("6F1C2B3A-0000-4000-8000-00000000A11C"), "ID 6F1C2B3A");
    EXPECT_EQ(AccountProfile::shortId("abc"), "ID abc");
    EXPECT_EQ(AccountProfile::joinedTags({"math", "physics"}), "#math  #physics");

    AccountProfile profile(session);
    session.setInterpretationRunning(true);
    profile.signOut();
    EXPECT_TRUE(profile.signOutPending());
    // Gives the event loop time in which a sign-out that did not wait would show itself.
    QTest::qWait(50);
    EXPECT_TRUE(session.user()) << "the sign-out waits for the running session";
    // Clearing the flag is enough to carry out the pending sign-out; signOut() is not called a
    // second time.
    session.setInterpretationRunning(false);
    ASSERT_TRUE(support::waitFor([&] { return !session.user(); }));
    EXPECT_FALSE(session.token());
}
