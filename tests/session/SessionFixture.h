#pragma once

#include "RelaySim.h"
#include "account/AccountSession.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "language/LocalLanguageStore.h"
#include "support/FakeClock.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"
#include "support/ServiceSimFixture.h"
#include "support/SessionFakes.h"
#include "workspace/AccountWorkspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

namespace parvane::support {

/// A signed-in account against the loopback service and relay, a caption model with a null
/// capture on a fake clock and the live session model under test, without widgets. The
/// on-device backends are fakes; the on-device language lists hold English and Chinese.
class SessionFixture : public ServiceSimFixture {
protected:
    SessionFixture() {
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
        live = std::make_unique<LiveSession>(*model, session, store);
    }
    ~SessionFixture() override {
        live.reset();
        model.reset();
        LocalLanguageStore::shared().setLists({}, {});
        qunsetenv("PARVANE_RELAY_URL");
    }

    template <typename Predicate> bool runUntil(Predicate done, int limitMs = 30000) {
        return support::runClockUntil(*clock.clock, done, limitMs);
    }
    void settle(int realMs = 50) { support::letRealTimePass(realMs); }

    /// The account's choice for most tests: the professional engine, English to Chinese, from
    /// the microphone alone (the relay takes one source).
    void chooseProfessionalFromMicrophone() {
        store.setString("translationEngine", "professional");
        store.setString("sourceLanguage", "en");
        store.setString("targetLanguage", "zh");
        store.setBoolean("captureMicrophone", true);
        store.setBoolean("captureSystemAudioV22", false);
    }

    /// A professional session that is listening (relay ready, capture started).
    void listenProfessional() {
        live->start();
        ASSERT_TRUE(runUntil([&] { return model->listening(); })) << model->error().toStdString();
    }

    static QJsonObject message(std::initializer_list<std::pair<QString, QJsonValue>> members) {
        QJsonObject object;
        for (const auto& [key, value] : members)
            object.insert(key, value);
        return object;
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
    std::unique_ptr<LiveSession> live;
};

} // namespace parvane::support
