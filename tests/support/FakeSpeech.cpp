/*
 * Plays the part of a speech recognizer from values the test sets. The recognizer checks a locale
 * against `installed` and makes analyzers; an analyzer goes through `prepare`, `start` and
 * `finalize`, recording each step, and passes its results through the channel behind `results()`.
 */
#include "support/FakeSpeech.h"

#include "platform/Locale.h"

namespace parvane::support {

QCoro::Task<std::optional<SpeechError>> FakeSpeechAnalyzer::setContext(QStringList given) {
    if (failContext)
        co_return std::optional<SpeechError>(failContext);
    hints = given;
    co_return std::nullopt;
}

QCoro::Task<std::optional<SpeechError>> FakeSpeechAnalyzer::prepare(SpeechAudioFormat given) {
    // Recorded even when the step is made to fail, unlike the hints above.
    format = given;
    if (failPrepare)
        co_return std::optional<SpeechError>(failPrepare);
    prepared = true;
    co_return std::nullopt;
}

std::optional<SpeechError> FakeSpeechAnalyzer::start(SpeechInput given) {
    if (failStart)
        return failStart;
    // Starting before a successful `prepare` is a state error, though a preset start failure comes
    // first.
    if (!prepared)
        return SpeechError(SpeechError::Kind::state);
    input = given;
    started = true;
    return std::nullopt;
}

// Closes the input if there was a start, then delivers the preset results before ending the
// channel.
QCoro::Task<> FakeSpeechAnalyzer::finalize() {
    finalized = true;
    if (input)
        input->finish();
    for (const SpeechResult& result : onFinalize)
        emitResult(result);
    endResults();
    co_return;
}

QCoro::Task<> FakeSpeechAnalyzer::cancelAndFinishNow() {
    cancelled = true;
    endResults();
    co_return;
}

QCoro::Task<QStringList> FakeSpeechRecognizer::installedLocales() {
    while (holdAnswers)
        co_await wakeup_.wait();
    co_return QStringList(installed); // a copy: co_return would move from the member
}

void FakeSpeechRecognizer::release() {
    // Cleared before the wake, or the waiting loop would see it still set and wait again.
    holdAnswers = false;
    wakeup_.wake();
}

// Waits while answers are held, as it asks `installedLocales`. The answer is the spelling found in
// the installed list, not the one given.
QCoro::Task<std::optional<QString>> FakeSpeechRecognizer::supportedLocale(QString code) {
    const QStringList locales = co_await installedLocales();
    const QString maximal = Locale::maximalIdentifier(code);
    for (const QString& locale : locales)
        if (locale == code || Locale::maximalIdentifier(locale) == maximal)
            co_return locale;
    co_return std::nullopt;
}

std::optional<SpeechAudioFormat> FakeSpeechRecognizer::bestAudioFormat(const QString& locale) {
    if (!installed.contains(locale))
        return std::nullopt;
    return format;
}

std::unique_ptr<SpeechAnalyzer>
FakeSpeechRecognizer::makeAnalyzer(const QString& locale, std::optional<SpeechError>* error) {
    if (!available || !installed.contains(locale)) {
        if (error)
            *error = SpeechError(available ? SpeechError::Kind::unsupportedLocale
                                           : SpeechError::Kind::unavailable);
        return nullptr;
    }
    auto analyzer = std::make_unique<FakeSpeechAnalyzer>(locale);
    // The list keeps a bare pointer, valid only while the caller keeps the analyzer.
    analyzers.push_back(analyzer.get());
    return analyzer;
}

} // namespace parvane::support
