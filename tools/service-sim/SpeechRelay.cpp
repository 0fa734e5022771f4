/*
 * Answers one relay session with speech recognition and translation that run as coroutines beside
 * it. The constructor starts `recognise`; `audio` feeds samples into the shared `State`, `finish`
 * closes that input, and results leave as JSON messages through `send`. The coroutines hold the
 * `State` by shared pointer and may resume after the session object is gone, so after each wait
 * they test `alive` before touching anything else. Recognition and the client's finish can end in
 * either order, and "done" waits for both.
 */
#include "SpeechRelay.h"

#include "platform/DetachedTask.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TranslationService.h"

#include <QtEndian>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace parvane::sim {

// Everything the session object and its coroutines share. The destructor clears `alive`; from then
// on `send`, `analyzer` and `translation` must not be used.
struct SpeechRelay::State {
    bool alive = true;
    bool finishing = false;
    bool ended = false; ///< recognition is over (or never started); "done" may follow at once
    bool doneSent = false;
    QString source;
    QString target;
    Sender send;
    SpeechInput input;
    std::unique_ptr<SpeechAnalyzer> analyzer;
    std::unique_ptr<TranslationSession> translation;
    // Number of the open utterance. Its partial texts, final text and target carry the same
    // number; `sendFinal` raises it last.
    qint64 segment = 1;
    QString partial; ///< the open utterance's newest text
    /// Why the session cannot be answered, told once the client listens (a relay error before
    /// the client has seen "ready" would only read as a relay that is not ready).
    QString refusal;
    // Counts from the session's first audio, also before it is known whether there will be a
    // refusal.
    qint64 samplesHeard = 0;

    // Times go out in whole milliseconds: a start of 1.234 s becomes 1234. "end" is left out
    // unless it lies after the start.
    void message(const char* kind, const QString& text, bool isFinal, const SpeechResult& timing) {
        QJsonObject json{{QStringLiteral("t"), QLatin1String(kind)},
                         {QStringLiteral("text"), text},
                         {QStringLiteral("final"), isFinal},
                         {QStringLiteral("segment"), segment},
                         {QStringLiteral("start"), qint64(std::llround(timing.start * 1000))}};
        if (timing.end > timing.start)
            json.insert(QStringLiteral("end"), qint64(std::llround(timing.end * 1000)));
        send(json);
    }
    // Sends no "done" itself; a `finish` that comes later finds `ended` set and sends it.
    void fail(const QString& text) {
        ended = true;
        send(QJsonObject{{QStringLiteral("t"), QStringLiteral("error")},
                         {QStringLiteral("message"), text}});
    }
    // Called from both sides. If recognition ends first, this only records it, and the call from
    // `finish` sends the message; `doneSent` keeps it to one.
    void done() {
        ended = true;
        if (finishing && !doneSent) {
            doneSent = true;
            send(QJsonObject{{QStringLiteral("t"), QStringLiteral("done")}});
        }
    }
};

namespace {

using State = SpeechRelay::State;

// One final utterance: its source text, then the simulator's target text.
QCoro::Task<> sendFinal(std::shared_ptr<State> state, SpeechResult result) {
    // A final result may come without text; the newest partial then stands in, so an utterance the
    // client has already seen growing is still closed. It is cleared before the wait below, ready
    // for the next utterance.
    const QString text = result.text.isEmpty() ? state->partial : result.text;
    state->partial.clear();
    if (text.isEmpty())
        co_return; // noise the recognizer heard as nothing
    state->message("src", text, true, result);
    // The fallback is set up first, so a missing session, an error or an empty translation still
    // gives a target: "hello" becomes "[simulated, not translated] hello".
    QString target = SpeechRelay::untranslatedMark() + text;
    if (state->translation) {
        const QString sentence = text;
        const TranslationOutcome outcome = co_await state->translation->translate(sentence);
        if (!state->alive)
            co_return;
        if (!outcome.error && !outcome.text.isEmpty())
            target = SpeechRelay::translatedMark() + outcome.text;
    }
    state->message("dst", target, true, result);
    // Only now, after both messages: the first utterance sends "src" and "dst" as segment 1, and
    // the next starts at 2. An utterance without text returns earlier and uses up no number.
    ++state->segment;
}

// The pointer is taken by value, so the coroutine's own copy keeps the `State` alive across waits
// even when the session has ended.
DetachedTask recognise(std::shared_ptr<State> state) {
    const std::shared_ptr<SpeechRecognizer> recognizer = SpeechRecognizer::current();
    if (!recognizer->isAvailable()) {
        state->fail(QStringLiteral("The simulated relay finds no speech recognizer here."));
        co_return;
    }
    const QString asked = state->source;
    const std::optional<QString> locale = co_await recognizer->supportedLocale(asked);
    if (!state->alive)
        co_return;
    // Kept in `refusal` instead of sent: `audio` or `finish` tells it later.
    if (!locale) {
        state->ended = true;
        state->refusal =
            QStringLiteral("The simulated relay has no speech recognizer for \"%1\"; it "
                           "recognises the languages of the installed models (English).")
                .arg(asked);
        co_return;
    }
    std::optional<SpeechError> error;
    state->analyzer = recognizer->makeAnalyzer(*locale, &error);
    if (!state->analyzer) {
        state->fail(error ? error->description() : QString());
        co_return;
    }
    const SpeechAudioFormat format{16000, 1};
    error = co_await state->analyzer->prepare(format);
    if (!state->alive)
        co_return;
    // Started only when `prepare` gave no error; one check below then covers both steps.
    if (!error)
        error = state->analyzer->start(state->input);
    if (error) {
        state->fail(error->description());
        co_return;
    }

    const std::shared_ptr<TranslationService> translator = TranslationService::current();
    const QString from = state->source;
    const QString to = state->target;
    const bool installed = co_await translator->isInstalled(from, to);
    if (!state->alive)
        co_return;
    // Without an installed pair `translation` stays null, and `sendFinal` marks the source text as
    // the target.
    if (installed)
        state->translation = translator->makeSession(from, to);

    // The reference points into the analyzer, which the destructor destroys, so `alive` has to be
    // tested after each wait before `results` is used again.
    SpeechResults& results = state->analyzer->results();
    while (true) {
        const std::optional<SpeechResult> result = co_await results.next();
        if (!state->alive)
            co_return;
        if (!result)
            break;
        if (!result->isFinal) {
            // Repeated or empty partials are skipped, so the client hears only of text that
            // changed.
            if (!result->text.isEmpty() && result->text != state->partial) {
                state->partial = result->text;
                state->message("src", result->text, false, *result);
            }
            continue;
        }
        // Awaited before the next result is fetched, so a following utterance cannot send text
        // under the old segment number while the translation is pending.
        QCoro::Task<> sending = sendFinal(state, *result);
        co_await std::move(sending);
        if (!state->alive)
            co_return;
    }
    // The stream of results ends the same way after a failure as after the last utterance; only
    // this query tells them apart.
    if (const std::optional<SpeechError> failure = results.failure()) {
        state->fail(failure->description());
        co_return;
    }
    state->done();
}

} // namespace

QString SpeechRelay::translatedMark() {
    return QStringLiteral("[simulated] ");
}

QString SpeechRelay::untranslatedMark() {
    return QStringLiteral("[simulated, not translated] ");
}

SpeechRelay::SpeechRelay(QString source, QString target, Sender send)
    : state_(std::make_shared<State>()) {
    state_->source = std::move(source);
    state_->target = std::move(target);
    state_->send = std::move(send);
    // Comes last because the coroutine reads the languages and `send` from the state.
    recognise(state_);
}

SpeechRelay::~SpeechRelay() {
    // A recognition or translation still awaited ends when these go, and finds it is no longer
    // wanted.
    state_->alive = false;
    // Taken out of the state first, so `state_` no longer points at either object while they are
    // cancelled and destroyed.
    std::unique_ptr<SpeechAnalyzer> analyzer = std::move(state_->analyzer);
    std::unique_ptr<TranslationSession> translation = std::move(state_->translation);
    if (translation)
        translation->cancel();
    analyzer.reset();
    translation.reset();
}

// Takes 16-bit little-endian samples. An odd last byte is dropped: 5 bytes give 2 samples.
void SpeechRelay::audio(const QByteArray& pcm) {
    state_->samplesHeard += pcm.size() / 2;
    // The refusal waits for 16000 samples, that is 32000 bytes. `exchange` empties it, so it is
    // told once.
    if (!state_->refusal.isEmpty() && state_->samplesHeard >= 16000) {
        const QString refusal = std::exchange(state_->refusal, QString());
        state_->fail(refusal);
        return;
    }
    // Audio after the finish or after the end of recognition is discarded; the input takes nothing
    // more once closed.
    if (state_->finishing || state_->ended)
        return;
    std::vector<std::int16_t> samples(std::size_t(pcm.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    state_->input.yield(std::move(samples));
}

// Closing the input lets the analyzer come to its end; `recognise` then sends the remaining
// segments and calls `done`. A second call does nothing. A refusal not yet told goes out here as
// the error, without a "done" after it.
void SpeechRelay::finish() {
    if (state_->finishing)
        return;
    state_->finishing = true;
    state_->input.finish();
    if (!state_->refusal.isEmpty()) {
        const QString refusal = std::exchange(state_->refusal, QString());
        state_->fail(refusal);
        return;
    }
    // With recognition already over, nothing is left to say.
    if (state_->ended)
        state_->done();
}

} // namespace parvane::sim
