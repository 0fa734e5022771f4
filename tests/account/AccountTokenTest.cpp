/*
 * Checks how the session token is kept as a single item in the system keyring, with an in-memory
 * fake in the keyring's place. Each test saves, reads or removes through AccountToken and then
 * looks at the fake's items, or first plants an item or a failure there and looks at what
 * AccountToken makes of it. Reading gives no token on any failure tried here, while saving returns
 * an issue that the caller can show. The failures set on the fake stay in force for the calls that
 * follow them.
 */
#include "account/AccountToken.h"

#include "QtPrinting.h"
#include "platform/Defaults.h"
#include "support/FakeSecrets.h"
#include "support/ServiceSimFixture.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace parvane;
using parvane::support::FakeSecrets;

namespace {

class AccountTokenTest : public ::testing::Test {
protected:
    parvane::support::TemporaryHome home;
    FakeSecrets::Installed secrets;
    // The key is spelled out rather than taken from AccountToken::query, so a changed service or
    // account name fails here. Such a change would leave tokens that are already saved out of
    // reach.
    const FakeSecrets::Key item{"com.parvane.account.session", "current"};

    template <typename T> static T await(QCoro::Task<T>&& task) {
        return parvane::support::awaitTask(std::move(task));
    }
};

} // namespace

TEST_F(AccountTokenTest, TheItemIsNamedByServiceAndAccount) {
    EXPECT_EQ(AccountToken::query().service, "com.parvane.account.session");
    EXPECT_EQ(AccountToken::query().account, "current");
}

TEST_F(AccountTokenTest, SaveAddsThenReplacesOneItem) {
    EXPECT_FALSE(await(AccountToken::read()));
    EXPECT_FALSE(await(AccountToken::save("first-token 令牌")));
    // The item holds the token's plain UTF-8 bytes, which the non-ASCII part of this token puts to
    // the test.
    EXPECT_EQ(secrets->items.value(item), QString("first-token 令牌").toUtf8());
    EXPECT_EQ(await(AccountToken::read()), "first-token 令牌");

    EXPECT_FALSE(await(AccountToken::save("second")));
    EXPECT_EQ(secrets->items.size(), 1);
    EXPECT_EQ(await(AccountToken::read()), "second");
}

TEST_F(AccountTokenTest, RemoveIgnoresAMissingItem) {
    await(AccountToken::remove());
    // The keyring is asked to remove the item even though there is none, and that counts as
    // normal.
    EXPECT_EQ(secrets->removes, 1);
    EXPECT_FALSE(await(AccountToken::read()));

    EXPECT_FALSE(await(AccountToken::save("t")));
    await(AccountToken::remove());
    EXPECT_TRUE(secrets->items.isEmpty());
    secrets->removeFailure = Secrets::Status::denied;
    await(AccountToken::remove());
}

TEST_F(AccountTokenTest, UnreadableItemsReadAsNone) {
    // The byte 0xff cannot occur in UTF-8, so the item must read as no token rather than as text
    // with replacement characters.
    secrets->items.insert(item, QByteArray("\xff\xfe\x80", 3));
    EXPECT_FALSE(await(AccountToken::read()));

    // A readable item is in place, so an empty result in the loop can only come from the read
    // failure.
    secrets->items.insert(item, "good");
    for (Secrets::Status failure :
         {Secrets::Status::unavailable, Secrets::Status::denied, Secrets::Status::failed}) {
        secrets->readFailure = failure;
        EXPECT_FALSE(await(AccountToken::read()));
    }
}

TEST_F(AccountTokenTest, FailedSavesKeepTheOldItemAndExplainInEachLanguage) {
    secrets->items.insert(item, "old");
    struct Case {
        Secrets::Status failure;
        QString simplified;
        QString traditional;
        QString english;
    };
    const Case cases[] = {
        {Secrets::Status::unavailable, "无法访问系统密钥环中的登录状态。",
         "無法存取系統金鑰環中的登入狀態。", "Could not access the session in the system keyring."},
        {Secrets::Status::denied, "无法访问系统密钥环中的登录状态。",
         "無法存取系統金鑰環中的登入狀態。", "Could not access the session in the system keyring."},
        {Secrets::Status::failed, "无法安全保存登录状态。", "無法安全儲存登入狀態。",
         "Could not save the session in the system keyring."},
    };
    Defaults store = Defaults::standard();
    // One issue is described three times while the language changes, so its text has to be chosen
    // at each call, not when the save fails. Unavailable and denied share a text; failed has its
    // own.
    for (const Case& c : cases) {
        secrets->writeFailure = c.failure;
        const std::optional<AccountIssue> issue = await(AccountToken::save("new"));
        ASSERT_TRUE(issue);
        EXPECT_FALSE(issue->isHttp());
        store.setString("parvaneInterfaceLanguage", "zh-Hans");
        EXPECT_EQ(issue->description(), c.simplified);
        store.setString("parvaneInterfaceLanguage", "zh-Hant");
        EXPECT_EQ(issue->description(), c.traditional);
        store.setString("parvaneInterfaceLanguage", "en-GB");
        EXPECT_EQ(issue->description(), c.english);
        store.remove("parvaneInterfaceLanguage");
        EXPECT_EQ(secrets->items.value(item), "old");
    }
}
