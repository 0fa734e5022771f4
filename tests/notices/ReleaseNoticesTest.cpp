/*
 * Tests the release notice from the service's status record to what is shown and stored. A typical
 * test sets the status the simulated service will answer with, moves the fake clock forward, runs
 * a check to its end and compares the key, the texts and whether the notice is open. The key joins
 * the offered build, or 0 when it is not newer than the running one, to the announcement id. The
 * interface language and the last dismissed key live in the standard defaults, outside the object
 * under test. A repeated check on one object sends a request only after more than 30 seconds,
 * hence the steps of 31.
 */
#include "notices/ReleaseNotices.h"

#include "NoticesFixture.h"
#include "SimRelease.h"
#include "UpdatesSim.h"
#include "account/ServiceConfig.h"
#include "platform/Defaults.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using namespace parvane::sim;

namespace {

// As a member of the derived class, `notices_` is made after the base's fake clock and simulator
// and destroyed before them.
class ReleaseNoticesTest : public parvane::testing::NoticesFixture {
protected:
    // The fixture runs as build 1234.
    static QJsonObject status(qint64 build, const char* announcementId = nullptr) {
        QJsonObject status{{"build", build}, {"version", "2.1"}, {"notes", "N"}};
        // With no id the field is left out altogether, which decodes as a status without an
        // announcement.
        if (announcementId)
            status.insert("announcement",
                          QJsonObject{{"id", announcementId}, {"title", "T"}, {"message", "M"}});
        return status;
    }

    // Also returns when the check declines to start; `statusRequests()` tells the two outcomes
    // apart.
    void check() { await(notices_.check()); }
    int statusRequests() const { return int(sim.requestsTo("GET", "release-status").size()); }
    // Reads the stored value directly, so a test sees what `dismiss()` wrote rather than what the
    // object remembers.
    static std::optional<QString> dismissed() {
        return Defaults::standard().string("parvaneLastReleaseNotice");
    }

    ReleaseNotices notices_;
};

} // namespace

TEST(ReleaseStatusRecord, DecodesTheAnnouncementAsOptionalAndTheRestAsRequired) {
    auto parse = [](const char* json) {
        return ReleaseStatus::fromJson(QJsonDocument::fromJson(QByteArray(json)).object());
    };
    const auto full = parse(
        R"({"build":57,"version":"2.1","notes":"N","announcement":{"id":"a1","title":"T","message":"M"},"x":0})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->build, 57);
    ASSERT_TRUE(full->announcement);
    EXPECT_EQ(full->announcement->id, "a1");
    EXPECT_EQ(ReleaseStatus::fromJson(full->toJson()), full);
    // QJsonObject sorts its keys, hence the alphabetical list. The unknown "x" was ignored on
    // reading and is not written back.
    EXPECT_EQ(full->toJson().keys(), (QStringList{"announcement", "build", "notes", "version"}));

    // A null announcement and an absent one both leave a valid record without an announcement.
    EXPECT_FALSE(
        parse(R"({"build":57,"version":"2.1","notes":"N","announcement":null})")->announcement);
    EXPECT_FALSE(parse(R"({"build":57,"version":"2.1","notes":"N"})")->announcement);
    EXPECT_FALSE(parse(R"({"build":57,"version":"2.1"})"));
    // The build must be a whole JSON number: the string "57" and 57.5 reject the record instead of
    // being converted or rounded.
    EXPECT_FALSE(parse(R"({"build":"57","version":"2.1","notes":"N"})"));
    EXPECT_FALSE(parse(R"({"build":57.5,"version":"2.1","notes":"N"})"));
    // An announcement that is there but incomplete fails the whole record; it is not just dropped.
    EXPECT_FALSE(parse(
        R"({"build":57,"version":"2.1","notes":"N","announcement":{"id":"a1","title":"T"}})"));
}

TEST_F(ReleaseNoticesTest, KeyTitleAndMessageFollowTheUpdateAndTheAnnouncement) {
    setLanguage("en-GB");
    struct Case {
        const char* name;
        QJsonObject status;
        const char* key;
        const char* title;
        const char* message;
        bool hasUpdate;
        bool hasNotice;
    };
    const Case cases[] = {
        {"update and announcement", status(1300, "a1"), "1300:a1", "Parvane update available",
         "Parvane 2.1\nN\n\nT\nM", true, true},
        {"announcement alone", status(1234, "a1"), "0:a1", "T", "M", false, true},
        {"update alone", status(1300), "1300:", "Parvane update available", "Parvane 2.1\nN", true,
         false},
        {"neither (running build offered)", status(1234), "0:", "Announcement", "", false, false},
        {"older build offered", status(1000), "0:", "Announcement", "", false, false},
    };
    for (const Case& c : cases) {
        // A new object for each case, because a check never closes a notice: one left open by an
        // earlier case would spoil the last two, which expect none.
        ReleaseNotices fresh;
        notices.setReleaseStatus(c.status);
        clock->advanceSeconds(31);
        await(fresh.check());
        EXPECT_EQ(fresh.key(), QString::fromUtf8(c.key)) << c.name;
        EXPECT_EQ(fresh.title(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(fresh.message(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(fresh.hasUpdate(), c.hasUpdate) << c.name;
        EXPECT_EQ(fresh.hasNotice(), c.hasNotice) << c.name;
        EXPECT_EQ(fresh.present(), c.hasUpdate || c.hasNotice) << c.name;
    }
    setLanguage("zh-Hans");
    // Never checked, so it has no status; the key and the title still have their fallback values.
    ReleaseNotices none;
    EXPECT_EQ(none.key(), "0:");
    EXPECT_EQ(none.title(), "公告");
}

// The simulator a person runs the program against offers its newer release only when asked;
// its status and its feed always offer the same build.
TEST_F(ReleaseNoticesTest, TheSimulatorOffersItsNewerReleaseOnlyWhenAsked) {
    UpdatesSim updates{sim};
    SimRelease::offer(notices, updates, 1234, false, QStringLiteral("2.1"));
    check();
    EXPECT_FALSE(notices_.hasUpdate());
    EXPECT_FALSE(notices_.present());
    EXPECT_EQ(updates.build(), 1234) << "a check finds the running build up to date";

    SimRelease::offer(notices, updates, 1234, true, QStringLiteral("2.1"));
    // Without this step the check would send no request and the status would stay at build 1234.
    clock->advanceSeconds(31);
    check();
    EXPECT_TRUE(notices_.present());
    EXPECT_EQ(notices_.status()->build, 1235);
    EXPECT_EQ(updates.build(), 1235);
    // The service cannot tell the interface language: the notes carry all three, each line in
    // one of them.
    const QStringList lines = notices_.status()->notes.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].contains(u"测试版本"));
    EXPECT_TRUE(lines[1].contains(u"測試版本"));
    EXPECT_TRUE(lines[2].startsWith(u"A test release"));
    for (const char* language : {"zh-Hans", "zh-Hant", "en-GB"}) {
        setLanguage(language);
        EXPECT_EQ(notices_.message(), "Parvane 2.1\n" + SimRelease::notes()) << language;
    }
}

// Text that is not entirely a signed 64-bit decimal counts as 0: "12a" does not give 12, a leading
// space is refused, and a number that is too large is not clamped.
TEST_F(ReleaseNoticesTest, TheRunningBuildIsTheBuildSettingAsADecimalNumber) {
    const std::pair<const char*, qint64> cases[] = {
        {"1234", 1234},
        {"+57", 57},
        {"-3", -3},
        {"", 0},
        {"12a", 0},
        {"1.5", 0},
        {" 12", 0},
        {"99999999999999999999", 0},
        {"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& [text, build] : cases) {
        ServiceConfig changed = config;
        changed.buildNumber = QString::fromLatin1(text);
        setConfig(changed);
        EXPECT_EQ(ReleaseNotices::currentBuild(), build) << text;
    }
    // Without a build number any positive offered build is an update.
    ServiceConfig missing = config;
    missing.buildNumber.clear();
    setConfig(missing);
    notices.setReleaseStatus(status(1));
    check();
    EXPECT_TRUE(notices_.hasUpdate());
}

TEST_F(ReleaseNoticesTest, ChecksStartOnlyMoreThanThirtySecondsAfterTheLastOneFinished) {
    check();
    ASSERT_EQ(statusRequests(), 1);
    // The status is asked for without an account's token.
    EXPECT_TRUE(sim.requestsTo("GET", "release-status").last().bearer().isEmpty());
    clock->advanceSeconds(30);
    check();
    EXPECT_EQ(statusRequests(), 1);
    // 30.1 s in total. The refused check at 30 s did not restart the spacing, or this one would be
    // refused too.
    clock->advanceSeconds(0.1);
    check();
    EXPECT_EQ(statusRequests(), 2);

    const Date last = *notices_.lastCheck();
    // A clock set back gives a negative elapsed time, -100 s here, which must not start a check
    // either.
    clock->setNow(last.addingSeconds(-100));
    check();
    clock->setNow(last.addingSeconds(30));
    check();
    EXPECT_EQ(statusRequests(), 2);
    clock->setNow(last.addingSeconds(30.5));
    check();
    EXPECT_EQ(statusRequests(), 3);
}

TEST_F(ReleaseNoticesTest, OneCheckAtATimeAndTheSpacingCountsFromItsEnd) {
    notices.setReleaseStatus(status(1300));
    sim.script("GET", "release-status", SimReply::held());
    QSignalSpy checking(&notices_, &ReleaseNotices::checkingChanged);
    // Not awaited yet: the task runs up to the held reply, which is released further down.
    auto first = notices_.check();
    ASSERT_TRUE(support::waitFor([&] { return sim.heldCount() == 1; }));
    EXPECT_TRUE(notices_.checking());
    // This call must return without waiting for the first, whose reply is still held; otherwise
    // the await would not end.
    check(); // while the first runs
    EXPECT_EQ(statusRequests(), 1);

    clock->advanceSeconds(20);
    const Date finished = clock->now();
    sim.releaseHeld(0);
    await(std::move(first));
    EXPECT_FALSE(notices_.checking());
    // One change at the start and one at the end; the refused check adds none.
    EXPECT_EQ(checking.size(), 2);
    EXPECT_EQ(notices_.lastCheck(), finished);
    clock->advanceSeconds(25); // 45 s after the start, 25 s after the end
    check();
    EXPECT_EQ(statusRequests(), 1);
}

TEST_F(ReleaseNoticesTest, FailuresAreSilentAndKeepTheLastGoodStatus) {
    notices.setReleaseStatus(status(1300, "a1"));
    check();
    ASSERT_TRUE(notices_.hasUpdate());
    // Dismissed first, so that a failure which reopened the notice would show in `present()`.
    notices_.dismiss();

    const std::vector<SimReply> failures = {
        SimReply::json(200, QJsonObject{{"build", 1400}, {"version", "3.0"}}), // no notes
        SimReply::detail(503, "Unavailable"),
        SimReply::text(200, "<html>"),
    };
    for (const SimReply& failure : failures) {
        clock->advanceSeconds(31);
        sim.script("GET", "release-status", failure);
        const Date started = clock->now();
        check();
        // The first failing reply names build 1400, so a half-read record would show up here.
        EXPECT_EQ(notices_.status()->build, 1300);
        EXPECT_FALSE(notices_.present());
        EXPECT_FALSE(notices_.checking());
        // A failed check counts as finished too, so the next round again needs its 31 seconds.
        EXPECT_EQ(notices_.lastCheck(), started);
    }
}

TEST_F(ReleaseNoticesTest, ADismissedNoticeOpensAgainOnlyForANewKey) {
    notices.setReleaseStatus(status(1234, "a1"));
    check();
    ASSERT_TRUE(notices_.present());
    notices_.dismiss();
    EXPECT_FALSE(notices_.present());
    EXPECT_EQ(dismissed(), "0:a1");

    clock->advanceSeconds(31);
    check(); // the same status again
    EXPECT_FALSE(notices_.present());
    EXPECT_TRUE(notices_.hasNotice()); // the sidebar row still shows
    notices_.setPresent(true);         // and opens it when tapped
    EXPECT_TRUE(notices_.present());
    // Closed again, since a check would leave it open and the newer build below could not be seen
    // to open it.
    notices_.dismiss();

    notices.setReleaseStatus(status(1258, "a1")); // a newer build, same announcement
    clock->advanceSeconds(31);
    check();
    EXPECT_EQ(notices_.key(), "1258:a1");
    EXPECT_TRUE(notices_.present());

    // check() never closes the notice, even when the status no longer holds one.
    notices.setReleaseStatus(status(1234));
    clock->advanceSeconds(31);
    check();
    EXPECT_TRUE(notices_.present());
    notices_.dismiss();
    // Only one key is stored: "0:" has replaced "0:a1".
    EXPECT_EQ(dismissed(), "0:");

    // The dismissed key is read from the standard store.
    Defaults::standard().setString("parvaneLastReleaseNotice", "0:a2");
    notices.setReleaseStatus(status(1234, "a2"));
    clock->advanceSeconds(31);
    // `notices_` was made before the key was written, so the check must read the store afresh; a
    // key remembered from the last dismissal, "0:", would open the notice.
    check();
    EXPECT_FALSE(notices_.present());
}

TEST_F(ReleaseNoticesTest, DismissWithoutAStatusStoresTheEmptyKey) {
    notices_.dismiss();
    EXPECT_EQ(dismissed(), "0:");
    EXPECT_EQ(&ReleaseNotices::shared(), &ReleaseNotices::shared());
}
