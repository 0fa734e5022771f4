#include "notices/NewFeedbackModel.h"

#include "FeedbackSessionFixture.h"
#include "notices/FeedbackLimits.h"

#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

class NewFeedbackModelTest : public parvane::testing::FeedbackSessionFixture {
protected:
    NewFeedbackModelTest() { token = signInSession(); }

    QJsonObject lastBody() const {
        return sim.requestsTo("POST", "feedback").last().json().toObject();
    }

    QString token;
    QList<FeedbackThread> created;
    NewFeedbackModel sheet{session, [this](const FeedbackThread& t) { created.append(t); }};
};

QString repeated(const char32_t* character, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += QString::fromUcs4(character, 1);
    return text;
}

} // namespace

TEST_F(NewFeedbackModelTest, LimitsAreCountedInCodePoints) {
    struct Case {
        const char* name;
        QString typed;
        qsizetype keptCodePoints;
    };
    const std::vector<Case> subjects = {
        {"ascii beyond", QString(150, QChar('a')), 100},
        {"at the limit", QString(100, QChar('b')), 100},
        {"han", QString(120, QChar(0x6C49)), 100},
        {"outside the basic plane", repeated(U"😀", 150), 100},
        {"combining marks count apart", repeated(U"e", 1) + repeated(U"\u0301", 120), 100},
    };
    for (const Case& c : subjects) {
        SCOPED_TRACE(c.name);
        sheet.setTitle(QString());
        sheet.setTitle(c.typed);
        EXPECT_EQ(FeedbackLimits::length(sheet.title()), c.keptCodePoints);
        EXPECT_TRUE(c.typed.startsWith(sheet.title()));
    }

    sheet.setMessage(repeated(U"😀", 4000));
    EXPECT_EQ(sheet.counterText(), "4000/4000");
    sheet.setMessage(sheet.message() + "x");
    EXPECT_EQ(FeedbackLimits::length(sheet.message()), 4000);
    EXPECT_FALSE(sheet.message().endsWith("x"));
    sheet.setMessage(QString());
    EXPECT_EQ(sheet.counterText(), "0/4000");
}

TEST_F(NewFeedbackModelTest, SubmitNeedsWordsAndSendsTheTextAsTyped) {
    EXPECT_EQ(sheet.category(), "bug");
    EXPECT_TRUE(sheet.attachVersion());
    sheet.setTitle(" \n ");
    sheet.setMessage("It crashed");
    EXPECT_FALSE(sheet.canSubmit());
    sheet.setTitle("  Crash on start");
    EXPECT_TRUE(sheet.canSubmit());
    sheet.setCategory("account");
    sheet.setCategory("billing"); // not a category: ignored
    await(sheet.submit());

    const QJsonObject body = lastBody();
    EXPECT_EQ(body.value("title").toString(), "  Crash on start");
    EXPECT_EQ(body.value("message").toString(), "It crashed");
    EXPECT_EQ(body.value("category").toString(), "account");
    EXPECT_EQ(body.value("app_version").toString(), NewFeedbackModel::applicationVersion());
    EXPECT_FALSE(body.value("os_version").toString().isEmpty());
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].ticket.category, "account");
    EXPECT_TRUE(sheet.success());
    EXPECT_FALSE(sheet.busy());
}

TEST_F(NewFeedbackModelTest, WithoutVersionsBothKeysAreStillSentEmpty) {
    sheet.setTitle("Idea");
    sheet.setMessage("Dark mode");
    sheet.setAttachVersion(false);
    await(sheet.submit());
    const QJsonObject body = lastBody();
    ASSERT_TRUE(body.contains("app_version"));
    ASSERT_TRUE(body.contains("os_version"));
    EXPECT_EQ(body.value("app_version").toString(), "");
    EXPECT_EQ(body.value("os_version").toString(), "");
}

TEST_F(NewFeedbackModelTest, AFailureStaysThroughALaterSuccessAndTwoPressesSendOne) {
    sheet.setTitle("Idea");
    sheet.setMessage("Dark mode");
    sim.script("POST", "feedback", SimReply::json(429, QJsonObject{}));
    await(sheet.submit());
    EXPECT_EQ(sheet.failure(), "操作太频繁，请稍后重试。");
    EXPECT_FALSE(sheet.success());
    EXPECT_TRUE(created.isEmpty());

    sim.script("POST", "feedback", SimReply::held());
    auto first = sheet.submit();
    auto second = sheet.submit();
    ASSERT_TRUE(waitForHeld(1));
    sim.releaseHeld(0);
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(sim.requestsTo("POST", "feedback").size(), 2);
    EXPECT_TRUE(sheet.success());
    EXPECT_EQ(sheet.failure(), "操作太频繁，请稍后重试。");
}

TEST_F(NewFeedbackModelTest, AReplyAfterTheSignInChangedKeepsTheTextAndSaysItMayHaveBeenSent) {
    sheet.setTitle("Idea");
    sheet.setMessage("Dark mode");
    sim.script("POST", "feedback", SimReply::held());
    auto pending = sheet.submit();
    ASSERT_TRUE(waitForHeld(1));
    signInSession("Other");
    sim.releaseHeld(0);
    await(std::move(pending));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_FALSE(sheet.success());
    EXPECT_EQ(sheet.title(), "Idea");
    EXPECT_EQ(sheet.message(), "Dark mode");
    EXPECT_TRUE(sheet.failure().contains("可能已经发送"));
}

TEST_F(NewFeedbackModelTest, WithoutATokenSubmitDoesNothing) {
    await(session.logout());
    sim.clearRequests();
    sheet.setTitle("Idea");
    sheet.setMessage("Dark mode");
    await(sheet.submit());
    EXPECT_EQ(sim.requestCount(), 0);
    EXPECT_TRUE(sheet.failure().isEmpty());
}
