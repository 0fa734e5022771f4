// Speech end to caption on the screen, on-device: how long after a speaker stops the caption of
// what was said is drawn in the main window's live page.
//
//   PARVANE_BENCH=ON scripts/install-deps    (pocketsphinx-testdata, for the word error rate)
//   cmake -S . -B build -DPARVANE_BENCH=ON && cmake --build build --target LatencyBench
//   build/bench/LatencyBench [--utterances N]          (offscreen, or under X with DISPLAY)
//
// A fresh process of this program shows the main window of an account in a temporary home,
// starts a private PulseAudio server whose fake microphone hears what is played into its null
// sink, and runs an on-device session (pocketsphinx, Apertium English → Spanish) from the
// microphone. English sentences spoken by espeak-ng are played into the sink one at a time
// (30 by default), each after the previous one's caption and a pause.
//
// Speech end: this process records the sink's monitor, which the microphone is remapped from,
// in 10 ms fragments, and takes the moment the last sample louder than 1 % of full scale
// arrived, less the samples after it in its fragment. Caption drawn: the first paint of a
// confirmed (not live) caption bubble of the live page after the speech end. Reported: median,
// 90th percentile and maximum in milliseconds, and how many sentences got no caption within
// 6 s. Beside them, from the speech benchmark's recordings (SpeechBench) decoded with the same
// settings in this process: word error rate and real-time factor.
//
// PARVANE_BENCH_DECODER puts decoder settings on top of the product's (both in the session and
// for the word error rate), e.g. "-fwdflat yes -vad_postspeech 50".
#include "PrivatePulse.h"
#include "SpeechRecordings.h"
#include "WindowProgram.h"
#include "app/live/LivePage.h"
#include "display/views/CaptionBubbles.h"
#include "engine/CaptionModel.h"
#include "engine/LiveSession.h"
#include "support/PulseServer.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <pulse/pulseaudio.h>
#include <vector>

using namespace parvane;

namespace {

const QString account = QStringLiteral("B3A1C2D4-0000-4000-8000-000000000003");
constexpr int defaultUtterances = 30;
constexpr int captionDeadlineMs = 6000;
constexpr int pauseMs = 1500;

const QStringList sentences = {
    QStringLiteral("today we look at how plants make their food from light"),
    QStringLiteral("please open your books at page twelve"),
    QStringLiteral("the water cycle moves water between the sea and the sky"),
    QStringLiteral("write the answer in your notebook before the bell rings"),
    QStringLiteral("a triangle has three sides and three angles"),
    QStringLiteral("the moon goes around the earth once a month"),
};

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

/// Records the private server's sink monitor and keeps the moment the last loud sample was
/// heard. The stream's callbacks run on its own main-loop thread.
class SpeechEnds {
public:
    explicit SpeechEnds(const QString& source) {
        loop_ = pa_threaded_mainloop_new();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "latency bench monitor");
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        pa_threaded_mainloop_start(loop_);
        pa_threaded_mainloop_lock(loop_);
        while (pa_context_get_state(context_) != PA_CONTEXT_READY &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)))
            pa_threaded_mainloop_wait(loop_);
        if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
            const pa_sample_spec spec{PA_SAMPLE_S16NE, rate, 1};
            stream_ = pa_stream_new(context_, "speech ends", &spec, nullptr);
            pa_stream_set_read_callback(
                stream_,
                [](pa_stream* stream, size_t, void* self) {
                    static_cast<SpeechEnds*>(self)->read(stream);
                },
                this);
            pa_buffer_attr attributes{};
            attributes.maxlength = uint32_t(-1);
            attributes.fragsize = uint32_t(rate / 100 * sizeof(std::int16_t));
            const QByteArray name = source.toUtf8();
            recording_ = pa_stream_connect_record(stream_, name.constData(), &attributes,
                                                  PA_STREAM_ADJUST_LATENCY) == 0;
        }
        pa_threaded_mainloop_unlock(loop_);
    }

    ~SpeechEnds() {
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
    }

    bool recording() const { return recording_; }

    /// When the last loud sample was heard; none before the first.
    std::optional<Clock::time_point> lastLoud() const {
        const Clock::rep ticks = lastLoud_.load();
        if (ticks == 0)
            return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    }

private:
    static constexpr uint32_t rate = 16000;

    void read(pa_stream* stream) {
        const Clock::time_point arrived = Clock::now();
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            if (data) {
                const auto* samples = static_cast<const std::int16_t*>(data);
                const std::size_t count = bytes / sizeof(std::int16_t);
                for (std::size_t i = count; i-- > 0;)
                    if (std::abs(int(samples[i])) > 327) {
                        const auto after = std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(count - 1 - i) / rate));
                        lastLoud_.store((arrived - after).time_since_epoch().count());
                        break;
                    }
            }
            pa_stream_drop(stream);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool recording_ = false;
    std::atomic<Clock::rep> lastLoud_{0};
};

/// Notes when the live page first paints the confirmed (not live) bubble of each caption the
/// model accepted since the last `restart`.
class CaptionPaints final : public QObject {
public:
    CaptionPaints(QWidget* page, const CaptionModel& model) : page_(page), model_(model) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        auto* bubble = qobject_cast<CaptionBubbleView*>(watched);
        if (!bubble || bubble->value().live || !page_->isAncestorOf(bubble))
            return false;
        const QString& text = bubble->value().original;
        if (text.isEmpty() || drawn_.contains(text))
            return false;
        const QList<Caption> captions = model_.captions();
        for (qsizetype i = from_; i < captions.size(); ++i)
            if (captions[i].original == text) {
                drawn_.append(text);
                times_.push_back(Clock::now());
                break;
            }
        return false;
    }

    /// The first paint of a new caption after `after`; none yet.
    std::optional<Clock::time_point> firstAfter(Clock::time_point after) const {
        for (const Clock::time_point time : times_)
            if (time > after)
                return time;
        return std::nullopt;
    }

    /// Only captions accepted from now on count.
    void restart() {
        from_ = model_.captions().size();
        drawn_.clear();
        times_.clear();
    }

private:
    QWidget* page_;
    const CaptionModel& model_;
    qsizetype from_ = 0;
    QStringList drawn_;
    std::vector<Clock::time_point> times_;
};

/// Runs the event loop until `done` holds or `ms` have passed; whether it holds.
template <typename Predicate> bool runUntil(Predicate done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double quantile(const std::vector<double>& sorted, double q) {
    return sorted.empty() ? 0.0 : sorted[std::size_t(q * double(sorted.size() - 1))];
}

int childSession(int argc, char** argv, int utterances) {
    QApplication app(argc, argv);
    const std::unique_ptr<support::PulseServer> pulse = bench::privatePulse();
    if (!pulse)
        return 1;
    // Each sentence trimmed to the voice, so that its file ends where the speech does.
    const QDir files(pulse->folder());
    QStringList speech;
    for (int i = 0; i < sentences.size(); ++i) {
        const QString spoken = files.filePath(QStringLiteral("spoken%1.wav").arg(i));
        const QString trimmed = files.filePath(QStringLiteral("speech%1.wav").arg(i));
        if (!bench::runTool(QStringLiteral("espeak-ng"),
                            {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"),
                             spoken, sentences[i]}) ||
            !bench::runTool(QStringLiteral("sox"),
                            {spoken, QStringLiteral("-r"), QStringLiteral("16000"),
                             QStringLiteral("-c"), QStringLiteral("1"), trimmed,
                             QStringLiteral("reverse"), QStringLiteral("silence"),
                             QStringLiteral("1"), QStringLiteral("0.01"), QStringLiteral("0.5%"),
                             QStringLiteral("reverse"), QStringLiteral("pad"),
                             QStringLiteral("0.3"), QStringLiteral("0")})) {
            std::fprintf(stderr, "espeak-ng and sox are needed\n");
            return 1;
        }
        speech << trimmed;
    }
    SpeechEnds ends(support::PulseServer::sinkName() + QStringLiteral(".monitor"));
    if (!ends.recording()) {
        std::fprintf(stderr, "the sink's monitor cannot be recorded\n");
        return 1;
    }
    if (!qEnvironmentVariableIsEmpty("PARVANE_BENCH_DECODER"))
        SpeechRecognizer::install(
            std::make_shared<PocketsphinxRecognizer>(bench::decoderOptions()));

    bench::MainWindow window(account);
    window.frame.show();
    bench::chooseOnDeviceEnglishToSpanish();
    CaptionModel& model = window.view->model();
    CaptionPaints paints(window.view->livePage(), model);
    app.installEventFilter(&paints);

    QTimer::singleShot(500, [&] { window.view->livePage()->session().start(); });
    if (!runUntil([&] { return model.listening() || !model.error().isEmpty(); }, 60000) ||
        !model.listening()) {
        std::fprintf(stderr, "the session did not start: %s\n", qPrintable(model.error()));
        return 1;
    }
    runUntil([] { return false; }, pauseMs); // the capture settles

    std::vector<double> delays;
    int missed = 0;
    for (int i = 0; i < utterances; ++i) {
        paints.restart();
        const std::unique_ptr<QProcess> player = pulse->play(speech[i % speech.size()]);
        runUntil([&] { return player->state() == QProcess::NotRunning; }, 30000);
        // The player ends once its stream has drained; the monitor has heard the end by the
        // time a little more has passed.
        runUntil([] { return false; }, 200);
        const std::optional<Clock::time_point> end = ends.lastLoud();
        const bool drawn =
            end &&
            runUntil([&] { return paints.firstAfter(*end).has_value(); },
                     std::max(0, captionDeadlineMs - int(milliseconds(Clock::now() - *end))));
        if (!model.error().isEmpty()) {
            std::fprintf(stderr, "session error: %s\n", qPrintable(model.error()));
            return 1;
        }
        if (drawn)
            delays.push_back(milliseconds(*paints.firstAfter(*end) - *end));
        else
            ++missed;
        runUntil([] { return false; }, pauseMs);
    }
    window.view->livePage()->session().stopSession();
    runUntil([&] { return !model.listening(); }, 10000);

    std::sort(delays.begin(), delays.end());
    std::printf("speech end → caption drawn: median %.0f ms, p90 %.0f ms, max %.0f ms over %zu "
                "sentences (%d without a caption within %d s)\n",
                quantile(delays, 0.5), quantile(delays, 0.9), delays.empty() ? 0.0 : delays.back(),
                delays.size(), missed, captionDeadlineMs / 1000);
    std::fflush(stdout);
    return delays.empty() ? 1 : 0;
}

/// The speech benchmark's recordings decoded with the session's settings: its word error rate
/// and real-time factor.
void printWordErrorRate() {
    if (bench::recordings().empty()) {
        std::printf("word error rate: pocketsphinx-testdata is not installed\n");
        return;
    }
    PocketsphinxRecognizer recognizer(bench::decoderOptions());
    int errors = 0;
    int words = 0;
    double decodeSeconds = 0;
    double audioSeconds = 0;
    for (const bench::Recording& recording : bench::recordings()) {
        const std::unique_ptr<SpeechAnalyzer> analyzer = bench::preparedAnalyzer(recognizer);
        if (!analyzer) {
            std::printf("word error rate: the en-US model cannot be loaded\n");
            return;
        }
        const bench::Transcription transcription = bench::transcribe(*analyzer, recording);
        errors += transcription.errors;
        words += transcription.words;
        decodeSeconds += transcription.decodeSeconds;
        audioSeconds += transcription.audioSeconds;
    }
    std::printf("speech benchmark's recordings: word error rate %.1f %% (%d of %d words), "
                "real-time factor %.2f\n",
                100.0 * errors / std::max(1, words), errors, words,
                decodeSeconds / std::max(1e-9, audioSeconds));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    int utterances = defaultUtterances;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--utterances")
            utterances = std::max(1, QByteArray(argv[i + 1]).toInt());
    if (argc > 1 && QByteArray(argv[1]) == "--session")
        return childSession(argc, argv, utterances);

    QCoreApplication app(argc, argv);
    const QString decoder = qEnvironmentVariable("PARVANE_BENCH_DECODER");
    std::printf("decoder settings on top of the product's: %s\n",
                decoder.isEmpty() ? "none" : qPrintable(decoder));
    printWordErrorRate();
    QTemporaryDir home;
    QProcess child;
    child.setProcessEnvironment(bench::homeEnvironment(home.path()));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--session"), QStringLiteral("--utterances"), QString::number(utterances)});
    if (!child.waitForStarted(10000) || !child.waitForFinished(-1))
        return 1;
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}
