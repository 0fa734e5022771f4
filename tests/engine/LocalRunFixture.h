#pragma once

#include "EngineFixture.h"
#include "support/FakeSpeech.h"
#include "support/FakeTranslation.h"

#include <QCoreApplication>

namespace parvane::support {

/// Hands the run an analyzer while the test keeps the fake behind it, so that what happened to
/// it can be read after the run has let go of it.
class KeptAnalyzer final : public SpeechAnalyzer {
public:
    explicit KeptAnalyzer(std::shared_ptr<SpeechAnalyzer> kept) : kept_(std::move(kept)) {}
    QString locale() const override { return kept_->locale(); }
    QCoro::Task<std::optional<SpeechError>> setContext(QStringList hints) override {
        return kept_->setContext(std::move(hints));
    }
    QCoro::Task<std::optional<SpeechError>> prepare(SpeechAudioFormat format) override {
        return kept_->prepare(format);
    }
    std::optional<SpeechError> start(SpeechInput input) override { return kept_->start(input); }
    SpeechResults& results() override { return kept_->results(); }
    QCoro::Task<> finalize() override { return kept_->finalize(); }
    QCoro::Task<> cancelAndFinishNow() override { return kept_->cancelAndFinishNow(); }
    int hintsApplied() const override { return kept_->hintsApplied(); }
    int hintsNoted() const override { return kept_->hintsNoted(); }

private:
    std::shared_ptr<SpeechAnalyzer> kept_;
};

/// The fake recognizer with the hooks an on-device run needs: every analyzer it makes can be
/// set up before the run uses it, the locale codes asked for are recorded, one
/// `supportedLocale` call can be held until the test lets it go, and the audio format can be
/// withheld.
class ScriptedRecognizer final : public SpeechRecognizer {
public:
    FakeSpeechRecognizer inner;
    /// Called with each new analyzer and its number (0 is the run's format probe).
    std::function<void(FakeSpeechAnalyzer&, int)> configure;
    bool noFormat = false;
    QStringList asked;
    int holdCall = -1; ///< the number of the `supportedLocale` call to hold (0 = the first)
    bool holding = false;

    ScriptedRecognizer() { inner.installed = {QStringLiteral("en-US")}; }

    bool isAvailable() const override { return inner.isAvailable(); }
    QCoro::Task<QStringList> installedLocales() override { return inner.installedLocales(); }
    QCoro::Task<std::optional<QString>> supportedLocale(QString code) override {
        const int call = int(asked.size());
        asked.append(code);
        if (call == holdCall) {
            holding = true;
            while (holding)
                co_await gate_.wait();
        }
        co_return co_await inner.supportedLocale(code);
    }
    std::optional<SpeechAudioFormat> bestAudioFormat(const QString& locale) override {
        if (noFormat)
            return std::nullopt;
        return inner.bestAudioFormat(locale);
    }
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale,
                                                 std::optional<SpeechError>* error) override {
        std::unique_ptr<SpeechAnalyzer> made = inner.makeAnalyzer(locale, error);
        if (!made)
            return nullptr;
        std::shared_ptr<SpeechAnalyzer> kept(std::move(made));
        made_.push_back(kept);
        if (configure)
            configure(*inner.analyzers.back(), int(inner.analyzers.size()) - 1);
        return std::make_unique<KeptAnalyzer>(kept);
    }
    void rescan() override {}

    void release() {
        holding = false;
        gate_.wake();
    }
    /// The analyzers the run made for its sources (the probe left out).
    std::vector<FakeSpeechAnalyzer*> sources() const {
        return {inner.analyzers.begin() + std::min<std::size_t>(1, inner.analyzers.size()),
                inner.analyzers.end()};
    }

private:
    SpeechWakeup gate_;
    std::vector<std::shared_ptr<SpeechAnalyzer>> made_;
};

/// A translation session that never answers until it is cancelled; then every translation
/// fails as cancelled, the way a hung translator is ended.
class HangingSession final : public TranslationSession {
public:
    QString source() const override { return QStringLiteral("en"); }
    QString target() const override { return QStringLiteral("zh"); }
    QCoro::Task<bool> isReady() override { co_return true; }
    QCoro::Task<TranslationOutcome> translate(QString text) override {
        given.append(text);
        while (!cancelled)
            co_await wakeup_.wait();
        co_return TranslationOutcome{{}, TranslationError(TranslationError::Kind::cancelled)};
    }
    void cancel() override {
        cancelled = true;
        wakeup_.wake();
    }
    bool cancelled = false;
    QStringList given;

private:
    SpeechWakeup wakeup_;
};

/// A model fixture with the scripted recognizer and the fake translator installed, and an
/// English-to-Chinese translation session.
struct LocalRunFixture : ModelFixture {
    std::shared_ptr<ScriptedRecognizer> recognizer = std::make_shared<ScriptedRecognizer>();
    InstalledFakeTranslation translator;
    std::shared_ptr<TranslationSession> session;
    CancellationSource cancel;
    std::optional<QCoro::Task<>> run;

    LocalRunFixture() {
        SpeechRecognizer::install(recognizer);
        translator->pairs = {{QStringLiteral("en"), QStringLiteral("zh")}};
        session = std::shared_ptr<TranslationSession>(
            translator->makeSession(QStringLiteral("en"), QStringLiteral("zh")));
    }
    ~LocalRunFixture() {
        if (model && model->busy()) {
            model->stop();
            runUntil([&] { return !model->busy(); }, 20000);
        }
        SpeechRecognizer::install(nullptr);
    }

    /// An on-device request cancelled through `cancel`.
    SessionRequest request(QString source, QString target, CaptureOptions options,
                           QStringList keywords = {}, QString name = {}, bool keepHistory = true) {
        SessionRequest made;
        made.source = std::move(source);
        made.target = std::move(target);
        made.name = std::move(name);
        made.keepHistory = keepHistory;
        made.keywords = std::move(keywords);
        made.capture = std::move(options);
        made.cancel = cancel.token();
        return made;
    }

    /// Starts a run (kept in `run`) and lets it go as far as it goes without the test.
    void start(CaptureOptions options = {true, false, {}}, QString source = "en-US",
               QStringList keywords = {}, QString name = {}, bool keepHistory = true) {
        run.emplace(model->runLocal(
            session, request(source, "zh-Hans", options, keywords, name, keepHistory)));
        pump();
    }
    bool finished() const { return run && run->isReady(); }
    /// Lets the run end; false when it did not end within `limitMs` of fake time.
    bool waitForEnd(int limitMs = 30000) {
        return runUntil([&] { return finished(); }, limitMs);
    }
    /// The analyzer of a source, in the order the run prepared them.
    FakeSpeechAnalyzer* analyzer(std::size_t index = 0) const {
        const auto made = recognizer->sources();
        return index < made.size() ? made[index] : nullptr;
    }
    /// Delivers a result to an analyzer's reader and lets it be handled.
    void result(FakeSpeechAnalyzer* to, QString text, double start, double end, bool isFinal) {
        to->emitResult(SpeechResult{std::move(text), start, end, isFinal});
        pump();
    }
    void pump() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    /// Moves fake time on by `ms` in 10 ms steps, letting queued work run.
    void advance(int ms) {
        for (int elapsed = 0; elapsed < ms; elapsed += 10) {
            clock->advance(std::chrono::milliseconds(10));
            pump();
        }
    }
};

} // namespace parvane::support
