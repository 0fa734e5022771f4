#pragma once

#include "RelaySim.h"
#include "account/AccountSession.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "language/LocalLanguageStore.h"
#include "support/FakeClock.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"
#include "support/RelayScripts.h"
#include "support/ServiceSimFixture.h"
#include "support/SessionFakes.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace parvane::support {

/// A signed-in account against the loopback service and relay, and a caption model with a null
/// capture on a fake clock. The on-device backends are fakes; the on-device language lists
/// hold English and Chinese. A fixture adds the live session it drives (its own, or the live
/// page's) through `liveSession()`.
class SignedInSession : public ServiceSimFixture {
protected:
    SignedInSession() {
        EXPECT_TRUE(relay.listen());
        ServiceConfig changed = config;
        changed.relayUrl = relay.url().toString();
        setConfig(changed);
        qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());

        const QJsonObject user = sampleUser();
        token = accounts.add(user);
        const auto refused = await(session.accept(AuthReply{
            token, *AccountUser::fromJson(accounts.recordFor(user["id"].toString(), token))}));
        EXPECT_FALSE(refused);
        store = AccountWorkspace::defaults();
        LocalLanguageStore::shared().setLists(
            {{"en-GB", "英语（英国）"}, {"en-US", "英语（美国）"}, {"zh-CN", "中文（中国）"}},
            {{"zh-Hans", "简体中文"}, {"en-GB", "英语（英国）"}, {"fr-FR", "法语"}});

        model =
            std::make_unique<CaptionModel>(home.dataHome() + QStringLiteral("/字幕记录"),
                                           std::nullopt, capture, std::make_shared<SilentReader>());
    }
    ~SignedInSession() override {
        model.reset();
        LocalLanguageStore::shared().setLists({}, {});
        qunsetenv("PARVANE_RELAY_URL");
    }

    /// The live session the tests drive.
    virtual LiveSession& liveSession() = 0;

    template <typename Predicate> bool runUntil(Predicate done, int limitMs = 30000) {
        return support::runClockUntil(*clock.clock, done, limitMs);
    }
    void settle(int realMs = 50) { support::letRealTimePass(realMs); }

    /// The account's choice for most tests: the professional engine, English to Chinese, from
    /// the microphone alone (the relay takes one source).
    void chooseProfessionalFromMicrophone() {
        Preferences::write(store, Preferences::translationEngine, QStringLiteral("professional"));
        Preferences::write(store, Preferences::sourceLanguage, QStringLiteral("en"));
        Preferences::write(store, Preferences::targetLanguage, QStringLiteral("zh"));
        Preferences::write(store, Preferences::captureMicrophone, true);
        Preferences::write(store, Preferences::captureSystemAudio, false);
    }

    /// A professional session that is listening (relay ready, capture started).
    void listenProfessional() {
        liveSession().start();
        ASSERT_TRUE(runUntil([&] { return model->listening(); })) << model->error().toStdString();
    }

    static QJsonObject message(std::initializer_list<std::pair<QString, QJsonValue>> members) {
        return relayMessage(members);
    }

    FakeClock::Installed clock;
    InstalledFakeSpeech speech;
    InstalledFakeTranslation translation;
    sim::RelaySim relay{accounts};
    AccountSession session;
    QString token;
    Defaults store = Defaults::standard();
    std::shared_ptr<NullCapture> capture = std::make_shared<NullCapture>();
    std::unique_ptr<CaptionModel> model;
};

} // namespace parvane::support
