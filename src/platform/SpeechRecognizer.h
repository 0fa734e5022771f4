#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace parvane {

/// The audio an analyzer reads: signed 16-bit PCM in native byte order, channels interleaved.
struct SpeechAudioFormat {
    int sampleRate = 16000;
    int channels = 1;
    bool operator==(const SpeechAudioFormat&) const = default;
};

/// One recognition result. `start` and `end` are seconds from the first sample the analyzer
/// was given. A volatile result (`isFinal` false) is the recognizer's current guess at the
/// utterance being spoken and is replaced by later ones; a final result closes the utterance.
struct SpeechResult {
    QString text;
    double start = 0;
    double end = 0;
    bool isFinal = false;
};

/// A failure of the recognizer. Its description is the recognizer's own words, shown after the
/// system's prefix without translation, the way a platform error would be.
class SpeechError {
public:
    enum class Kind {
        unavailable,       ///< no recognizer can run here
        unsupportedLocale, ///< no installed model serves the locale
        modelBroken,       ///< the model folder exists but cannot be loaded
        format,            ///< the audio format does not match the model
        state,             ///< the call came in the wrong order (start before prepare…)
        decoder,           ///< the decoder failed while processing audio
    };

    SpeechError(Kind kind, QString detail = {}) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    QString description() const;

private:
    Kind kind_;
    QString detail_;
};

namespace detail {
struct SpeechInputState;
struct SpeechResultChannel;
} // namespace detail

/// The audio stream into one analyzer. A cheap shared handle: the capture threads keep a copy
/// and push buffers without waiting; the analyzer's worker takes them. When the analyzer falls
/// behind, only the newest `capacity` buffers are kept (older ones are dropped, so recognition
/// catches up with the speaker instead of lagging further). All members may be called from any
/// thread.
class SpeechInput {
public:
    explicit SpeechInput(int capacity = 150);

    /// Appends one buffer of samples in the analyzer's format. Ignored after `finish()`.
    void yield(std::vector<std::int16_t> samples) const;
    /// Ends the stream: the analyzer processes what it holds, closes the last utterance and ends
    /// its results.
    void finish() const;
    bool finished() const;
    /// How many buffers were dropped because the analyzer fell behind.
    int dropped() const;

    std::shared_ptr<detail::SpeechInputState> state() const { return state_; }

private:
    std::shared_ptr<detail::SpeechInputState> state_;
};

/// Lets coroutines on one thread wait until something, maybe on another thread, says that
/// there is news. Waiters are resumed from a posted event of the object's thread, never from
/// inside the caller of `wake`, so a waiter that resumes may freely destroy what woke it.
class SpeechWakeup : public QObject {
public:
    using QObject::QObject;
    ~SpeechWakeup() override;

    struct Awaiter {
        SpeechWakeup* wakeup;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { wakeup->waiters_.push_back(handle); }
        void await_resume() const noexcept {}
    };
    /// Suspends until the next `wake`. Only on the object's thread.
    Awaiter wait() { return Awaiter{this}; }
    /// Resumes every waiter soon, on the object's thread. Callable from any thread while the
    /// object exists.
    void wake();
    /// Resumes every waiter now (the object's thread only).
    void resumeAll();

private:
    std::vector<std::coroutine_handle<>> waiters_;
};

/// The results of one analyzer, in the order the recognizer produced them. Written by the
/// analyzer's worker thread, read by the thread that created the analyzer (the main thread):
/// `next()` must be awaited there.
class SpeechResults {
public:
    SpeechResults();
    ~SpeechResults();
    SpeechResults(const SpeechResults&) = delete;
    SpeechResults& operator=(const SpeechResults&) = delete;

    /// The next result; none once the sequence has ended (normally or by a failure, which
    /// `failure()` then tells).
    QCoro::Task<std::optional<SpeechResult>> next();
    /// Why the sequence ended early; none while it runs and after a normal end.
    std::optional<SpeechError> failure() const;
    bool ended() const;

    /// Producer side (any thread).
    std::shared_ptr<detail::SpeechResultChannel> channel() const { return channel_; }

private:
    std::shared_ptr<detail::SpeechResultChannel> channel_;
    SpeechWakeup* signal_;
};

/// One recognizer instance for one locale and one audio source. Created on the main thread,
/// which calls every member; recognition itself runs on the analyzer's own worker thread.
/// Order of use: `setContext` (optional), `prepare`, `start`, then either `finalize` (end of
/// audio: the last utterance is closed and the results end) or `cancelAndFinishNow`.
/// Destroying the analyzer cancels it and waits for the worker to stop.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    /// The locale of the model this analyzer uses (BCP-47).
    virtual QString locale() const = 0;
    /// Words and phrases likely to be spoken (keywords, subject terms). The recognizer uses the
    /// ones its model can take; the others are accepted and only counted in `hintsNoted()`.
    virtual QCoro::Task<std::optional<SpeechError>> setContext(QStringList hints) = 0;
    /// Loads the model for audio in `format` (slow: done on the worker thread).
    virtual QCoro::Task<std::optional<SpeechError>> prepare(SpeechAudioFormat format) = 0;
    /// Starts recognizing the given input; results arrive in `results()`.
    virtual std::optional<SpeechError> start(SpeechInput input) = 0;
    virtual SpeechResults& results() = 0;
    /// Finishes the input and completes when everything given has been recognized and the
    /// results have ended.
    virtual QCoro::Task<> finalize() = 0;
    /// Stops at once, dropping audio not yet recognized; the results end without a final one
    /// for the open utterance.
    virtual QCoro::Task<> cancelAndFinishNow() = 0;

    /// Hints used by the recognizer / hints only accepted, after `prepare`.
    virtual int hintsApplied() const = 0;
    virtual int hintsNoted() const = 0;
};

/// The speech recognizer of this computer: which locales it can recognize, in which audio
/// format, and new analyzers. A locale counts as installed when its model folder is on the
/// computer (an installed package's folder or a pack in the data home). Members are called on
/// the main thread; the asynchronous ones complete there.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    /// Whether recognition can run at all.
    virtual bool isAvailable() const = 0;
    /// BCP-47 codes of the locales whose models are installed, in a stable order.
    virtual QCoro::Task<QStringList> installedLocales() = 0;
    /// The installed locale that serves `code`: the exact code, else one of the same language
    /// and script ("en" or "en-GB" is served by "en-US" when that is the only English model).
    virtual QCoro::Task<std::optional<QString>> supportedLocale(QString code) = 0;
    /// The audio format analyzers of `locale` read best; none when the locale has no model.
    virtual std::optional<SpeechAudioFormat> bestAudioFormat(const QString& locale) = 0;
    /// A new analyzer for an installed locale, or the reason there is none.
    virtual std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale,
                                                         std::optional<SpeechError>* error) = 0;
    /// Looks again at the model folders (after a pack was installed or removed).
    virtual void rescan() = 0;

    /// The recognizer in force: pocketsphinx over the installed models unless a test installed
    /// another.
    static std::shared_ptr<SpeechRecognizer> current();
    /// Installs a recognizer for the whole process (tests); nullptr restores the default.
    static void install(std::shared_ptr<SpeechRecognizer> recognizer);
};

} // namespace parvane
