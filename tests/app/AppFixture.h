#pragma once

#include "RelaySim.h"
#include "account/AccountSession.h"
#include "app/AccountRoot.h"
#include "app/Tallowmere.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "records/Lesson.h"
#include "support/FakeClock.h"
#include "support/MainWindowSetUp.h"
#include "support/PulseServer.h"
#include "support/ServiceSimFixture.h"
#include "support/Wait.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QCoroTask>
#include <QDir>
#include <QJsonObject>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace parvane::testing {

/// The loopback service on a fake clock with one account on it, nobody signed in yet.
class AppFixture : public support::ServiceSimFixture {
protected:
    AppFixture() { AccountWorkspace::activate(std::nullopt); }
    ~AppFixture() override { AccountWorkspace::activate(std::nullopt); }

    /// Stores the account's token, makes the program's window into `window` and shows it;
    /// true once the account root shows the signed-in main window (within 5 s).
    bool showSignedIn(std::unique_ptr<QWidget>& window) {
        storeToken(user);
        window = Tallowmere::makeWindow();
        AccountRoot* root = Tallowmere::root(window.get());
        window->show();
        return support::waitFor([&] { return root->content() == AccountRoot::Content::main; });
    }

    int requests(const QByteArray& method, const QString& path) const {
        return int(sim.requestsTo(method, path).size());
    }
    /// Runs the event loop until `path` has had `count` requests (the loopback service
    /// answers in real time while the fake clock stands still).
    bool waitForCount(const QByteArray& method, const QString& path, int count) {
        return support::waitFor([&] { return requests(method, path) >= count; });
    }
    /// A "Biology" lesson at `date` holding one caption ("Cells divide." / "细胞分裂。").
    static Lesson oneCaptionLesson(Date date) {
        Lesson lesson;
        lesson.id = QUuid::createUuid();
        lesson.date = date;
        lesson.name = QStringLiteral("Biology");
        lesson.direction = QString::fromUtf8("英式英语 → 简体中文");
        Caption caption;
        caption.id = QUuid::createUuid();
        caption.time = lesson.date;
        caption.original = QStringLiteral("Cells divide.");
        caption.translation = QString::fromUtf8("细胞分裂。");
        lesson.captions = {caption};
        return lesson;
    }
    /// Gives replies on their way a moment to arrive and be handled.
    static void settle() { QTest::qWait(60); }
    /// Runs the event loop until every service call under way has its answer and has been
    /// handled (at most a minute), then gives a moment for any call that should not come;
    /// whether the calls ended. Not for a test that holds a call on purpose.
    [[nodiscard]] static bool settleCalls() {
        const bool idle = support::waitForNetworkIdle();
        settle();
        return idle;
    }

    support::FakeClock::Installed clock;
    QJsonObject user = sampleUser();
};

/// The same with the loopback relay and a private PulseAudio, for tests that run a
/// professional session in the window.
class RelayAppFixture : public AppFixture {
protected:
    ~RelayAppFixture() override { qunsetenv("PARVANE_RELAY_URL"); }

    /// Points the client at the relay once PulseAudio runs and the relay listens (a fatal
    /// failure when either cannot).
    void useRelay() {
        ASSERT_TRUE(pulse.running()) << pulse.error().toStdString();
        ASSERT_TRUE(relay.listen());
        ServiceConfig changed = config;
        changed.relayUrl = relay.url().toString();
        setConfig(changed);
        qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());
    }

    /// Points the client at the relay (`useRelay`), then signs `account` in from a token stored
    /// in the keyring, as an earlier sign-in left it; a fatal failure when either cannot.
    void signInOverRelay(AccountSession& account) {
        useRelay();
        if (HasFatalFailure())
            return;
        storeToken(user);
        ASSERT_TRUE(support::restoreSignedIn(account));
    }

    /// The account's choices for a professional session from the microphone alone, English
    /// to Chinese, keeping its lesson or not.
    static void chooseProfessionalFromTheMicrophone(bool keepLessons = false) {
        Defaults store = AccountWorkspace::defaults();
        Preferences::write(store, Preferences::translationEngine, QStringLiteral("professional"));
        Preferences::write(store, Preferences::sourceLanguage, QStringLiteral("en"));
        Preferences::write(store, Preferences::targetLanguage, QStringLiteral("zh"));
        Preferences::write(store, Preferences::captureMicrophone, true);
        Preferences::write(store, Preferences::captureSystemAudio, false);
        Preferences::write(store, Preferences::keepHistory, keepLessons);
    }

    support::PulseServer pulse;
    sim::RelaySim relay{accounts};
};

} // namespace parvane::testing
