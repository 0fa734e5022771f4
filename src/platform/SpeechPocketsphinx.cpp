/*
 * Recognizes speech with pocketsphinx, one worker thread for each prepared analyzer. The
 * recognizer scans for models, matches a requested locale to one of them and makes an analyzer
 * with its own copy of the model. The analyzer stays on the main thread and is used in order:
 * context, prepare, start, then finalize or cancel. Preparing starts the worker, which loads the
 * decoder, reports back and sleeps until it is given an input or cancelled. It then pulls audio
 * from that input and pushes provisional and final texts into the result channel. The two threads
 * meet in a shared, locked state, and the worker wakes the main thread through it.
 */
#include "platform/SpeechPocketsphinx.h"

#include "platform/DataFile.h"
#include "platform/Locale.h"
#include "platform/PackFolders.h"
#include "platform/SpeechStreams.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <pocketsphinx.h>
#include <thread>

namespace parvane {

namespace {

/// State shared by one analyzer (main thread) and its worker thread.
struct WorkerShared {
    // Guards the fields below. The main thread's wait conditions and the worker's are both
    // evaluated with it held.
    std::mutex lock;
    // Wakes the worker while it waits between loading and decoding; the other direction goes
    // through `notify`.
    std::condition_variable changed;
    bool prepareDone = false;
    // Has a meaning once `prepareDone` is set; empty then means that the model was loaded.
    std::optional<SpeechError> prepareError;
    // Null until the analyzer is started. Finalizing uses this to tell a running analyzer from one
    // that was only prepared.
    std::shared_ptr<detail::SpeechInputState> input;
    bool startRequested = false;
    bool cancelRequested = false;
    // Set as the worker's last step, after the decoder is freed and the result channel has ended.
    bool workerDone = false;
    int hintsApplied = 0;
    int hintsNoted = 0;
    SpeechWakeup* notify = nullptr; ///< lives on the main thread; cleared before deletion

    void post() { // with `lock` held
        // The destructor clears the pointer under the same lock, so the object cannot be deleted
        // between this test and the call.
        if (notify)
            notify->wake();
    }
};

/// The words of the hints, as the dictionary spells them: lower case, punctuation around
/// words dropped, apostrophes and hyphens inside words kept.
QStringList hintWords(const QStringList& hints) {
    static const QRegularExpression separators(QStringLiteral("[\\s,.;:!?\"()\\[\\]{}/]+"));
    QStringList words;
    for (const QString& hint : hints)
        for (const QString& piece : hint.toLower().split(separators, Qt::SkipEmptyParts)) {
            QString word = piece;
            // Trims only the ends: "'Rock-n-Roll' (live)" gives "rock-n-roll" and "live". A piece
            // made of nothing but such marks ends up empty and is dropped.
            while (!word.isEmpty() &&
                   (word.front() == QLatin1Char('\'') || word.front() == QLatin1Char('-')))
                word.remove(0, 1);
            while (!word.isEmpty() &&
                   (word.back() == QLatin1Char('\'') || word.back() == QLatin1Char('-')))
                word.chop(1);
            // Repeated words are kept once, so the counts of applied and noted hints are counts of
            // distinct words.
            if (!word.isEmpty() && !words.contains(word))
                words.append(word);
        }
    return words;
}

/// Seconds of silence after which the speech detector ends an utterance: short enough that a
/// caption follows the end of a sentence soon, long enough that the pauses inside a spoken
/// sentence rarely split it.
constexpr double utteranceEndSilence = 0.3;

// Tells the decoder's markers, such as "<s>", "<sil>", "[NOISE]" or "++NOISE++", from spoken
// words, so that silence and noise at the edges do not stretch a caption's times. A missing word
// counts as a marker too.
bool isFiller(const char* word) {
    return !word || word[0] == '<' || word[0] == '[' || (word[0] == '+' && word[1] == '+');
}

/// The decoder's work for one analyzer, run on its own thread.
class Worker {
public:
    Worker(std::shared_ptr<WorkerShared> shared, std::shared_ptr<detail::SpeechResultChannel> out,
           SpeechModel model, PocketsphinxOptions options, QStringList hints)
        : shared_(std::move(shared)), out_(std::move(out)), model_(std::move(model)),
          options_(std::move(options)), hints_(std::move(hints)) {}

    void run() {
        std::optional<SpeechError> error = load();
        {
            // The outcome and the hint counts are stored in one locked step, so whoever sees
            // `prepareDone` also sees the values that belong to it.
            std::lock_guard guard(shared_->lock);
            shared_->prepareDone = true;
            shared_->prepareError = error;
            shared_->hintsApplied = applied_;
            shared_->hintsNoted = noted_;
            shared_->post();
        }
        // Stays null when loading failed or when the cancel came before the start. The channel is
        // then ended without an error, since a loading error travels through `prepareError`
        // instead.
        std::shared_ptr<detail::SpeechInputState> input;
        if (!error) {
            std::unique_lock guard(shared_->lock);
            // The condition is tested before sleeping, so a start or cancel that arrived before
            // this line is not missed.
            shared_->changed.wait(
                guard, [&] { return shared_->startRequested || shared_->cancelRequested; });
            if (!shared_->cancelRequested)
                input = shared_->input;
        }
        if (input)
            decode(*input);
        else
            out_->end();
        // Either pointer can be null after a failed load. Both are freed before `workerDone` is
        // set, so a finished wait for it means that the decoder's memory is released.
        if (decoder_)
            ps_free(decoder_);
        if (config_)
            cmd_ln_free_r(config_);
        std::lock_guard guard(shared_->lock);
        shared_->workerDone = true;
        shared_->post();
    }

private:
    std::optional<SpeechError> load() {
        // Checked again here, where the decoder opens them: a file replaced by a pipe since the
        // scan would stall this worker, and the analyzer's owner waiting for it.
        if (!SpeechModels::loadable(model_) ||
            (!options_.grammarFile.isEmpty() && !DataFile::isRegularFile(options_.grammarFile)))
            return SpeechError(SpeechError::Kind::modelBroken,
                               QStringLiteral("Model folder: %1").arg(model_.folder));
        QList<QPair<QByteArray, QByteArray>> settings = {
            {"-hmm", model_.acousticModel.toUtf8()},
            {"-dict", model_.dictionary.toUtf8()},
            {"-samprate", QByteArray::number(model_.sampleRate)},
            {"-logfn", "/dev/null"},
            // One search pass (the lexicon tree, then the best path through its word lattice):
            // the flat second pass costs a third of a second at the end of every utterance and
            // recognizes no better.
            {"-fwdflat", "no"},
        };
        // A grammar takes the place of the language model; the decoder is given one of the two
        // here.
        if (!options_.grammarFile.isEmpty())
            settings.append({"-jsgf", options_.grammarFile.toUtf8()});
        else
            settings.append({"-lm", model_.languageModel.toUtf8()});
        // Remembers whether the caller chose the silence length, in which case the default further
        // down must not overwrite it.
        bool silenceGiven = false;
        for (const auto& [name, value] : options_.decoderSettings) {
            if (!name.startsWith(QLatin1Char('-')))
                return SpeechError(SpeechError::Kind::modelBroken,
                                   QStringLiteral("Unknown decoder setting %1.").arg(name));
            // A setting given again replaces the earlier value.
            const QByteArray key = name.toUtf8();
            // Replaces in place so that each key is passed once. A caller's "-samprate", for
            // example, overwrites the value from the model.
            const auto held =
                std::find_if(settings.begin(), settings.end(),
                             [&](const auto& setting) { return setting.first == key; });
            if (held != settings.end())
                held->second = value.toUtf8();
            else
                settings.append({key, value.toUtf8()});
            silenceGiven = silenceGiven || key == "-vad_postspeech";
        }
        // These pointers lead into the byte arrays of `settings`, so the list must not change
        // between here and the end of the parsing.
        std::vector<char*> argv;
        for (auto& [name, value] : settings) {
            argv.push_back(name.data());
            argv.push_back(value.data());
        }
        config_ = cmd_ln_parse_r(nullptr, ps_args(), int(argv.size()), argv.data(), FALSE);
        if (!config_)
            return SpeechError(SpeechError::Kind::modelBroken,
                               QStringLiteral("The decoder settings were refused."));
        // The speech detector counts the silence that ends an utterance in frames.
        if (!silenceGiven) {
            // Must come before the decoder is made, because it reads the configuration then. At
            // 100 frames a second, 0.3 s becomes 30 frames.
            const int frameRate = std::max(1, int(cmd_ln_int32_r(config_, "-frate")));
            cmd_ln_set_int32_r(config_, "-vad_postspeech",
                               std::lround(utteranceEndSilence * frameRate));
        }
        decoder_ = ps_init(config_);
        if (!decoder_)
            return SpeechError(SpeechError::Kind::modelBroken,
                               QStringLiteral("Model folder: %1").arg(model_.folder));
        // At least 1, because the times of words are found by dividing by it.
        frameRate_ = std::max(1, int(cmd_ln_int32_r(config_, "-frate")));
        prespeechFrames_ = int(cmd_ln_int32_r(config_, "-vad_prespeech"));
        applyHints();
        return std::nullopt;
    }

    // Hints whose words the dictionary knows but the language model lacks are added to the
    // language model as unigrams, so the decoder can produce them at all. Words the model has
    // already, words without a pronunciation and every hint under a grammar are only noted.
    void applyHints() {
        const QStringList words = hintWords(hints_);
        const char* search = ps_get_search(decoder_);
        ngram_model_t* lm = search ? ps_get_lm(decoder_, search) : nullptr;
        bool added = false;
        for (const QString& word : words) {
            const QByteArray utf8 = word.toUtf8();
            // The decoder allocates the returned pronunciation, so it is freed here; only whether
            // there was one matters. Freeing null does nothing.
            char* phones = ps_lookup_word(decoder_, utf8.constData());
            const bool known = phones != nullptr;
            ckd_free(phones);
            // The order of the tests matters: without a language model, as under a grammar, the
            // model is not touched. A word that the model refuses to add falls through to the
            // noted ones, so each word is counted exactly once.
            if (lm && known && ngram_wid(lm, utf8.constData()) == ngram_unknown_wid(lm) &&
                ngram_model_add_word(lm, utf8.constData(), 1.0f) != NGRAM_INVALID_WID) {
                ++applied_;
                added = true;
            } else {
                ++noted_;
            }
        }
        if (added) {
            // Rebuilding the search around the grown model; keep our own reference while the
            // old search lets go of it.
            ngram_model_retain(lm);
            ps_set_lm(decoder_, search, lm);
            ps_set_search(decoder_, search);
            ngram_model_free(lm);
        }
    }

    double seconds(long long samples) const { return double(samples) / model_.sampleRate; }

    // Start and end of the words of the current hypothesis, in seconds of the whole input. The
    // decoder numbers a segment's frames from the first sample it was given, across
    // utterances and including the silence its speech detector left out, so a frame number
    // is already a time of the whole input.
    std::pair<double, double> wordTimes() {
        // A negative value means that no spoken word has been found yet; frame numbers begin at 0.
        double start = -1;
        double end = -1;
        for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
            if (isFiller(ps_seg_word(seg)))
                continue;
            int sf = 0;
            int ef = 0;
            ps_seg_frames(seg, &sf, &ef);
            if (start < 0)
                start = double(sf) / frameRate_;
            // The end frame belongs to the word, hence the added one: frames 10 to 29 at 100 a
            // second give 0.10 s to 0.30 s.
            end = double(ef + 1) / frameRate_;
        }
        const double now = seconds(samplesFed_);
        // With no spoken word in the hypothesis, the utterance's estimated start and the time fed
        // so far stand in. This happens when a final text is taken over from the last provisional
        // one.
        if (start < 0)
            start = uttOrigin_;
        if (end < start)
            end = std::min(now, std::max(start, now));
        return {start, end};
    }

    // Pushes the current hypothesis as a provisional or a final result. An empty text pushes
    // nothing, except that an empty final falls back to the last provisional text: if "hello" was
    // shown and the last pass finds nothing, "hello" becomes final.
    void publish(bool isFinal) {
        const char* hyp = ps_get_hyp(decoder_, nullptr);
        QString text = QString::fromUtf8(hyp ? hyp : "").simplified();
        if (isFinal && text.isEmpty())
            text = lastVolatile_; // never leave a provisional text without its final
        if (text.isEmpty())
            return;
        // An unchanged provisional text is not sent again. A final is sent even if it is the same,
        // because it settles the text.
        if (!isFinal && text == lastVolatile_)
            return;
        const auto [start, end] = wordTimes();
        out_->push(SpeechResult{text, start, end, isFinal});
        lastVolatile_ = isFinal ? QString() : text;
    }

    // Closes the decoder's utterance first and publishes afterwards, so that the final text comes
    // from the finished search. On false the decoder failed, no final was published, and the
    // caller ends the channel with an error.
    bool endUtterance() {
        if (ps_end_utt(decoder_) < 0)
            return false;
        publish(true);
        lastVolatile_.clear();
        inUtterance_ = false;
        return true;
    }

    // Runs until the input is finished or cancelled, or the decoder fails, and ends the result
    // channel on each of these ways out. The decoder has an utterance open while audio is fed,
    // even in silence; `inUtterance_` says whether speech was detected in it.
    void decode(detail::SpeechInputState& input) {
        if (ps_start_utt(decoder_) < 0) {
            out_->end(SpeechError(SpeechError::Kind::decoder));
            return;
        }
        // Counted in samples: 1600 at 16000 Hz. It is also the largest piece fed at once, so it
        // must be above zero for the inner loop to advance.
        const long long checkEvery = model_.sampleRate / 10; // partial hypotheses every 100 ms
        long long sinceCheck = 0;
        std::vector<std::int16_t> buffer;
        while (true) {
            const auto taken = input.take(buffer, std::chrono::milliseconds(200));
            // No audio for a while is not an end; the loop asks again.
            if (taken == detail::SpeechInputState::Take::timeout)
                continue;
            // Cancelling drops the open utterance: it is closed in the decoder, but no final text
            // is published.
            if (taken == detail::SpeechInputState::Take::cancelled) {
                ps_end_utt(decoder_);
                out_->end();
                return;
            }
            // The input ended normally, so an utterance still being spoken is closed and its final
            // text published before the channel ends.
            if (taken == detail::SpeechInputState::Take::finished) {
                if (inUtterance_ && !endUtterance()) {
                    out_->end(SpeechError(SpeechError::Kind::decoder));
                    return;
                }
                if (!inUtterance_)
                    ps_end_utt(decoder_);
                out_->end();
                return;
            }
            // Feed in pieces of at most 100 ms, so that the speech detector's state is looked at
            // often enough whatever size the capture's buffers have.
            std::size_t offset = 0;
            while (offset < buffer.size()) {
                const std::size_t count =
                    std::min<std::size_t>(buffer.size() - offset, std::size_t(checkEvery));
                // The two flags ask for the search to run along with the audio and say that this
                // is not a whole utterance; provisional texts depend on the first.
                if (ps_process_raw(decoder_, buffer.data() + offset, count, FALSE, FALSE) < 0) {
                    out_->end(SpeechError(SpeechError::Kind::decoder));
                    return;
                }
                offset += count;
                samplesFed_ += static_cast<long long>(count);
                sinceCheck += static_cast<long long>(count);
                const bool speaking = ps_get_in_speech(decoder_);
                if (speaking && !inUtterance_) {
                    inUtterance_ = true;
                    // Speech began somewhere in this piece, and the detector also keeps some
                    // frames from before it. With 32000 samples fed at 16000 Hz, a piece of 1600
                    // and 20 such frames at 100 a second, the estimate is 1.9 - 0.2 = 1.7 s. It is
                    // held at the previous utterance's end, so that the estimates do not overlap.
                    uttOrigin_ =
                        std::max(lastEnd_, seconds(samplesFed_ - static_cast<long long>(count)) -
                                               double(prespeechFrames_) / frameRate_);
                }
                if (!speaking && inUtterance_) {
                    lastEnd_ = seconds(samplesFed_);
                    // A new utterance is opened at once, because the rest of the buffer is fed in
                    // the next round and needs one.
                    if (!endUtterance() || ps_start_utt(decoder_) < 0) {
                        out_->end(SpeechError(SpeechError::Kind::decoder));
                        return;
                    }
                    sinceCheck = 0;
                } else if (inUtterance_ && sinceCheck >= checkEvery) {
                    // The count also grows during silence, so after a pause the first provisional
                    // text can come with the first piece of speech instead of 100 ms later.
                    sinceCheck = 0;
                    publish(false);
                }
            }
        }
    }

    std::shared_ptr<WorkerShared> shared_;
    std::shared_ptr<detail::SpeechResultChannel> out_;
    SpeechModel model_;
    PocketsphinxOptions options_;
    QStringList hints_;
    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
    int frameRate_ = 100;
    int prespeechFrames_ = 0;
    int applied_ = 0;
    int noted_ = 0;
    // Samples of the whole input, not reset between utterances; the fallback times are taken from
    // it.
    long long samplesFed_ = 0;
    bool inUtterance_ = false;
    double uttOrigin_ = 0;
    double lastEnd_ = 0;
    // The last provisional text of the open utterance, empty when none is waiting for its final.
    QString lastVolatile_;
};

// Main-thread side of one recognition. A joinable `thread_` marks that preparing was begun,
// whether or not it succeeded, so an analyzer can be prepared once and started once. The thread is
// joined in the destructor alone, not by finalizing or cancelling.
class PocketsphinxAnalyzer final : public SpeechAnalyzer {
public:
    PocketsphinxAnalyzer(SpeechModel model, PocketsphinxOptions options)
        : model_(std::move(model)), options_(std::move(options)),
          shared_(std::make_shared<WorkerShared>()), notify_(new SpeechWakeup) {
        shared_->notify = notify_;
    }

    // The order matters. The worker is first told to stop, both in the shared state and in the
    // input it may be waiting on, and loses its pointer to the wakeup object. Only after the join
    // is that object deleted. The join blocks the calling thread until the worker has finished its
    // current step, which can be the loading of the model.
    ~PocketsphinxAnalyzer() override {
        {
            std::lock_guard guard(shared_->lock);
            shared_->cancelRequested = true;
            shared_->notify = nullptr;
            if (shared_->input)
                shared_->input->cancel();
        }
        shared_->changed.notify_all();
        if (thread_.joinable())
            thread_.join();
        delete notify_;
    }

    QString locale() const override { return model_.locale; }

    QCoro::Task<std::optional<SpeechError>> setContext(QStringList hints) override {
        // The worker gets its copy of the hints when it is created, so later ones would have no
        // effect.
        if (thread_.joinable())
            co_return SpeechError(SpeechError::Kind::state,
                                  QStringLiteral("The context must be set before preparing."));
        hints_ = std::move(hints);
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<SpeechError>> prepare(SpeechAudioFormat format) override {
        if (thread_.joinable())
            co_return SpeechError(SpeechError::Kind::state,
                                  QStringLiteral("The analyzer is prepared already."));
        // The samples go to the decoder as they are, without resampling or mixing, so another
        // format is refused before a thread is started.
        if (format.sampleRate != model_.sampleRate || format.channels != 1)
            co_return SpeechError(
                SpeechError::Kind::format,
                QStringLiteral("The model reads %1 Hz mono audio.").arg(model_.sampleRate));
        // The worker owns copies of the model, options and hints and shares the rest through
        // shared pointers, so it does not reach into the analyzer. The lambda keeps it alive until
        // its run returns.
        auto worker =
            std::make_shared<Worker>(shared_, results_.channel(), model_, options_, hints_);
        thread_ = std::thread([worker] { worker->run(); });
        co_await waitUntil([this] { return shared_->prepareDone; });
        std::lock_guard guard(shared_->lock);
        prepared_ = !shared_->prepareError;
        // A copy: QCoro moves from an lvalue handed to co_return.
        co_return std::optional<SpeechError>(shared_->prepareError);
    }

    std::optional<SpeechError> start(SpeechInput input) override {
        if (!prepared_ || started_)
            return SpeechError(SpeechError::Kind::state,
                               started_ ? QStringLiteral("The analyzer runs already.")
                                        : QStringLiteral("The analyzer is not prepared."));
        started_ = true;
        {
            // The input and the request are set under one lock, so a worker that sees the request
            // also finds its input.
            std::lock_guard guard(shared_->lock);
            shared_->input = input.state();
            shared_->startRequested = true;
        }
        shared_->changed.notify_all();
        return std::nullopt;
    }

    SpeechResults& results() override { return results_; }

    // Ends the input and waits until the worker has recognized what was still in it. Without a
    // worker thread nobody else would end the channel, so it is ended here and readers do not wait
    // for more.
    QCoro::Task<> finalize() override {
        if (!thread_.joinable()) {
            results_.channel()->end();
            co_return;
        }
        {
            std::lock_guard guard(shared_->lock);
            if (shared_->input)
                shared_->input->finish();
            else
                shared_->cancelRequested = true; // never started: nothing to recognize
        }
        shared_->changed.notify_all();
        co_await waitUntil([this] { return shared_->workerDone; });
    }

    // Unlike finalizing, this cancels the input, so the worker stops at its next read and gives no
    // final text for an open utterance.
    QCoro::Task<> cancelAndFinishNow() override {
        if (!thread_.joinable()) {
            results_.channel()->end();
            co_return;
        }
        {
            std::lock_guard guard(shared_->lock);
            shared_->cancelRequested = true;
            if (shared_->input)
                shared_->input->cancel();
        }
        shared_->changed.notify_all();
        co_await waitUntil([this] { return shared_->workerDone; });
    }

    int hintsApplied() const override {
        std::lock_guard guard(shared_->lock);
        return shared_->hintsApplied;
    }

    int hintsNoted() const override {
        std::lock_guard guard(shared_->lock);
        return shared_->hintsNoted;
    }

private:
    // Waits on the main thread without blocking it. The condition is tested again after each
    // wakeup, because one wakeup object serves both preparing and finishing. The inner block
    // releases the lock before the coroutine suspends; held across the wait, it would keep the
    // worker from setting the very value awaited.
    template <typename Predicate> QCoro::Task<> waitUntil(Predicate predicate) {
        QPointer<SpeechWakeup> notify = notify_;
        while (true) {
            {
                std::lock_guard guard(shared_->lock);
                if (predicate())
                    co_return;
            }
            if (!notify)
                co_return;
            co_await notify->wait();
        }
    }

    SpeechModel model_;
    PocketsphinxOptions options_;
    QStringList hints_;
    SpeechResults results_;
    std::shared_ptr<WorkerShared> shared_;
    // Owned by this object and deleted in its destructor, after the worker has ended.
    SpeechWakeup* notify_;
    std::thread thread_;
    bool prepared_ = false;
    bool started_ = false;
};

} // namespace

// Folders left empty in the options get the defaults, so a caller can point the recognizer at
// other folders.
PocketsphinxRecognizer::PocketsphinxRecognizer(PocketsphinxOptions options)
    : options_(std::move(options)) {
    if (options_.systemFolder.isEmpty())
        options_.systemFolder = SpeechModels::systemFolder();
    if (options_.packFolder.isEmpty())
        options_.packFolder = PackFolders::speech();
}

bool PocketsphinxRecognizer::isAvailable() const {
    return true;
}

// Scans the disk on the first call and after a rescan, and otherwise answers from the kept list.
// The caller gets a copy, which a later rescan does not change.
std::vector<SpeechModel> PocketsphinxRecognizer::models() {
    std::lock_guard guard(lock_);
    if (!models_)
        models_ = SpeechModels::scan(options_.systemFolder, options_.packFolder);
    return *models_;
}

// Only drops the kept list; the next request for models does the scanning. Analyzers already made
// keep their own copy of the model.
void PocketsphinxRecognizer::rescan() {
    std::lock_guard guard(lock_);
    models_.reset();
}

// Needs the exact spelling of a found locale, including case. If a package and a pack have the
// same locale, the package's model is returned, as it comes first in the list.
std::optional<SpeechModel> PocketsphinxRecognizer::model(const QString& locale) {
    for (const SpeechModel& model : models())
        if (model.locale == locale)
            return model;
    return std::nullopt;
}

QCoro::Task<QStringList> PocketsphinxRecognizer::installedLocales() {
    QStringList locales;
    for (const SpeechModel& model : models())
        if (!locales.contains(model.locale))
            locales.append(model.locale);
    co_return locales;
}

// Goes from the strictest match to the loosest: the same code apart from case, then the same
// maximal identifier, then the same language and script. With only "en-US" installed, "en" matches
// in the second round as "en-Latn-US", and "en-GB" in the third through "en-Latn". The returned
// code is spelled as the model has it, so it can be passed on to look up the model.
QCoro::Task<std::optional<QString>> PocketsphinxRecognizer::supportedLocale(QString code) {
    const QStringList locales = co_await installedLocales();
    const QString wanted = Locale::bcp47Identifier(code);
    for (const QString& locale : locales)
        if (locale.compare(wanted, Qt::CaseInsensitive) == 0)
            co_return locale;
    const QString maximal = Locale::maximalIdentifier(code);
    for (const QString& locale : locales)
        if (Locale::maximalIdentifier(locale) == maximal)
            co_return locale;
    // Same language and script: the first two subtags of the maximal identifiers.
    auto key = [](const QString& c) {
        return Locale::maximalIdentifier(c)
            .split(QLatin1Char('-'))
            .mid(0, 2)
            .join(QLatin1Char('-'));
    };
    const QString wantedKey = key(code);
    for (const QString& locale : locales)
        if (key(locale) == wantedKey)
            co_return locale;
    co_return std::nullopt;
}

std::optional<SpeechAudioFormat> PocketsphinxRecognizer::bestAudioFormat(const QString& locale) {
    const auto found = model(locale);
    if (!found)
        return std::nullopt;
    // One channel, in agreement with the check made when an analyzer is prepared.
    return SpeechAudioFormat{found->sampleRate, 1};
}

// Opens no model file yet; a broken model shows up when the analyzer is prepared. An unknown
// locale gives null, and `error` may itself be null if the caller does not want the reason.
std::unique_ptr<SpeechAnalyzer>
PocketsphinxRecognizer::makeAnalyzer(const QString& locale, std::optional<SpeechError>* error) {
    const auto found = model(locale);
    if (!found) {
        if (error)
            *error = SpeechError(SpeechError::Kind::unsupportedLocale, locale);
        return nullptr;
    }
    return std::make_unique<PocketsphinxAnalyzer>(*found, options_);
}

} // namespace parvane
