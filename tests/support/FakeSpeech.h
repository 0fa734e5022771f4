#pragma once

#include "platform/SpeechRecognizer.h"
#include "platform/SpeechStreams.h"

#include <QHash>
#include <functional>
#include <vector>

namespace parvane::support {

class FakeSpeechRecognizer;

/// An analyzer whose results the test writes. It records what it was given (hints, format,
/// input) and what was called, and can be told to fail any step.
class FakeSpeechAnalyzer final : public SpeechAnalyzer {
public:
    explicit FakeSpeechAnalyzer(QString locale) : locale_(std::move(locale)) {}

    QString locale() const override { return locale_; }
    QCoro::Task<std::optional<SpeechError>> setContext(QStringList hints) override;
    QCoro::Task<std::optional<SpeechError>> prepare(SpeechAudioFormat format) override;
    std::optional<SpeechError> start(SpeechInput input) override;
    SpeechResults& results() override { return results_; }
    QCoro::Task<> finalize() override;
    QCoro::Task<> cancelAndFinishNow() override;
    int hintsApplied() const override { return 0; }
    int hintsNoted() const override { return int(hints.size()); }

    /// Delivers a result to the reader of `results()`.
    void emitResult(SpeechResult result) { results_.channel()->push(std::move(result)); }
    /// Ends the results, as failed when an error is given.
    void endResults(std::optional<SpeechError> error = std::nullopt) {
        results_.channel()->end(error);
    }

    // Failures to give, by step.
    std::optional<SpeechError> failContext, failPrepare, failStart;
    /// Results delivered when the input is finalized, before the results end.
    std::vector<SpeechResult> onFinalize;

    // What happened.
    QStringList hints;
    std::optional<SpeechAudioFormat> format;
    std::optional<SpeechInput> input;
    bool prepared = false, started = false, finalized = false, cancelled = false;

private:
    QString locale_;
    SpeechResults results_;
};

/// A recognizer with the installed locales the test gives. Every analyzer it makes is kept in
/// `analyzers` (owned by its caller) so the test can drive it.
class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    bool available = true;
    QStringList installed;
    SpeechAudioFormat format{16000, 1};
    /// While true, `installedLocales()` waits until `release()`; for "before the answer" states.
    bool holdAnswers = false;
    std::vector<FakeSpeechAnalyzer*> analyzers;
    int rescans = 0;
    /// Called at every rescan (a test can make an installed pack appear).
    std::function<void()> onRescan;

    bool isAvailable() const override { return available; }
    QCoro::Task<QStringList> installedLocales() override;
    QCoro::Task<std::optional<QString>> supportedLocale(QString code) override;
    std::optional<SpeechAudioFormat> bestAudioFormat(const QString& locale) override;
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale,
                                                 std::optional<SpeechError>* error) override;
    void rescan() override {
        ++rescans;
        if (onRescan)
            onRescan();
    }

    /// Lets held answers through.
    void release();

private:
    SpeechWakeup wakeup_;
};

/// Installs a fake recognizer for the life of the object.
struct InstalledFakeSpeech {
    std::shared_ptr<FakeSpeechRecognizer> recognizer = std::make_shared<FakeSpeechRecognizer>();
    InstalledFakeSpeech() { SpeechRecognizer::install(recognizer); }
    ~InstalledFakeSpeech() { SpeechRecognizer::install(nullptr); }
    FakeSpeechRecognizer* operator->() const { return recognizer.get(); }
};

} // namespace parvane::support
