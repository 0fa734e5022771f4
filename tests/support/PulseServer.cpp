/*
 * Starts a private PulseAudio daemon with a null sink and a fake microphone fed from it, and makes
 * the sounds to play into them. The constructor goes in stages and leaves a message in error_ at
 * the first that fails: keep the old environment, start the daemon, point this process at it, add
 * the microphone, start the keeper, wait for low latency. Child processes get the server's address
 * from environment(), while InProcessTone finds it through this process's own variables and so has
 * to be made while a PulseServer lives.
 */
#include "support/PulseServer.h"

#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <numbers>
#include <pulse/pulseaudio.h>
#include <random>
#include <sys/prctl.h>

namespace parvane::support {

// The environment as it was before the server. An empty optional means the variable was not set,
// which differs from set but empty, so that restore() can unset it again.
struct PulseServer::Saved {
    std::optional<std::string> server;
    std::optional<std::string> runtime;
};

namespace {
// Copies the value, because the pointer from getenv may not outlast a later setenv of the same
// name.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}
// Runs in a started child before it becomes its program: the kernel sends it SIGTERM when the
// thread that started it goes, however this process ends.
void endWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}
void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

PulseServer::PulseServer() : saved_(std::make_unique<Saved>()) {
    // Saved ahead of every early return, since the destructor restores both variables even when
    // the start failed.
    saved_->server = variable("PULSE_SERVER");
    saved_->runtime = variable("XDG_RUNTIME_DIR");
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
        error_ = "pulseaudio is not installed (Debian package pulseaudio); the audio "
                 "integration tests need it";
        return;
    }
    if (!runtime_.isValid() ||
        !QFile::setPermissions(runtime_.path(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        error_ = "cannot make a private runtime folder for PulseAudio";
        return;
    }
    // The daemon runs in the foreground as this process's child and is told to end when the
    // thread that started it ends, so a killed test or benchmark leaves no server behind. It
    // also exits by itself once no client has been connected for a while: the keeper below
    // stays connected for the server's whole life, so that only happens when its owner is gone.
    daemon_ = std::make_unique<QProcess>();
    daemon_->setProcessEnvironment(environment());
    daemon_->setProcessChannelMode(QProcess::MergedChannels);
    daemon_->setChildProcessModifier(endWithParent);
    // With -n the default startup script is skipped, so the daemon begins with just the modules
    // loaded here.
    daemon_->start("pulseaudio", {"--daemonize=no", "--exit-idle-time=10", "--disallow-exit", "-n",
                                  "--log-level=error", "--log-target=stderr",
                                  "--load=module-native-protocol-unix",
                                  "--load=module-null-sink sink_name=" + sinkName() +
                                      " sink_properties=device.description=TestSink"});
    if (!daemon_->waitForStarted(workCeilingMs)) {
        error_ = "PulseAudio did not start: " + daemon_->errorString();
        return;
    }

    // Changed only now that the daemon has started. Code in this process that names no server, as
    // InProcessTone does, reaches the private one from here on; a later failure leaves the
    // variables set until the destructor runs.
    setenv("XDG_RUNTIME_DIR", qPrintable(runtime_.path()), 1);
    setenv("PULSE_SERVER", qPrintable("unix:" + socketPath()), 1);
    // It answers once it is up: asked again and again, for at most the ceiling of a wait.
    bool ready = false;
    QElapsedTimer asking;
    asking.start();
    while (!ready && daemon_->state() == QProcess::Running && asking.elapsed() < workCeilingMs) {
        ready = pactl({"info"}).has_value();
        // This wait paces the questions and also lets QProcess notice that the daemon has exited,
        // which ends the loop early.
        if (!ready)
            daemon_->waitForFinished(50);
    }
    if (!ready) {
        // A daemon still running is just silent; one that has exited has given its reason on
        // stderr, which the merged channels put into readAll().
        error_ = daemon_->state() == QProcess::Running
                     ? "PulseAudio started but does not answer on " + socketPath()
                     : "PulseAudio did not start: " +
                           QString::fromLocal8Bit(daemon_->readAll()).trimmed();
        return;
    }
    // The order matters: the source has to exist before it can become the default. The first
    // failing command skips the rest.
    if (!pactl({"load-module", "module-remap-source", "master=" + sinkName() + ".monitor",
                "source_name=" + microphoneName(),
                "source_properties=device.description=FakeMic"}) ||
        !pactl({"set-default-sink", sinkName()}) ||
        !pactl({"set-default-source", microphoneName()})) {
        error_ = "PulseAudio runs but the fake microphone could not be set up";
        return;
    }
    keeper_ = std::make_unique<QProcess>();
    keeper_->setProcessEnvironment(environment());
    // The recording itself is of no use; sent to the null device, it does not pile up in this
    // process's memory.
    keeper_->setStandardOutputFile(QProcess::nullDevice());
    keeper_->setChildProcessModifier(endWithParent);
    // The 10 ms asked for here are what awaitLowLatency() looks for as the sink's configured
    // latency.
    keeper_->start("parec", {"--raw", "--latency-msec=10", "-d", sinkName() + ".monitor"});
    if (!keeper_->waitForStarted(workCeilingMs)) {
        error_ = "parec (Debian package pulseaudio-utils) could not be started";
        return;
    }
    // The sink takes the keeper's latency once the render-ahead under way has been played,
    // which the server tells in the sink's latency; sound played before then would reach the
    // monitors late.
    if (!awaitLowLatency())
        error_ = "PulseAudio runs but its null sink kept rendering seconds ahead";
}

// Polls pactl's sink listing every 50 ms until both figures of the null sink are low. A failed
// pactl call ends the wait at once, whereas a listing without the sink or its latency is just
// asked for again.
bool PulseServer::awaitLowLatency() const {
    const QString name = "Name: " + sinkName();
    QElapsedTimer asking;
    asking.start();
    while (asking.elapsed() < workCeilingMs) {
        const std::optional<QString> listed = pactl({"list", "sinks"});
        if (!listed)
            return false;
        // "Latency: 5354 usec, configured 10000 usec" in the sink's own section.
        const qsizetype section = listed->indexOf(name);
        // The search begins at the sink's name, so the latency of a sink listed earlier is not
        // taken for this one's.
        const qsizetype line = section < 0 ? -1 : listed->indexOf("\tLatency: ", section);
        if (line >= 0) {
            // The line quoted above splits into "Latency:", "5354", "usec,", "configured",
            // "10000", "usec", so the figures are words 1 and 4. There 10000 is within 50000 and
            // 5354 within twice 10000, so the wait is over.
            const QStringList words =
                listed->mid(line, listed->indexOf('\n', line) - line).simplified().split(' ');
            bool played = false;
            bool asked = false;
            // value() gives an empty string for a missing word, which fails to convert and leaves
            // the flag false, so a shorter line counts as not ready.
            const qint64 latency = words.value(1).toLongLong(&played);
            const qint64 configured = words.value(4).toLongLong(&asked);
            // The keeper's 10 ms must have been taken up (the sink starts at 2 s).
            if (played && asked && configured > 0 && configured <= 50000 &&
                latency <= 2 * configured)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// The keeper is killed outright, as nothing it holds matters; the daemon is first asked to end and
// killed if it has not done so within 2 seconds. The variables are put back last, also when no
// daemon was ever started.
PulseServer::~PulseServer() {
    if (keeper_) {
        keeper_->kill();
        keeper_->waitForFinished(3000);
    }
    if (daemon_ && daemon_->state() != QProcess::NotRunning) {
        daemon_->terminate();
        if (!daemon_->waitForFinished(2000)) {
            daemon_->kill();
            daemon_->waitForFinished(2000);
        }
    }
    restore("PULSE_SERVER", saved_->server);
    restore("XDG_RUNTIME_DIR", saved_->runtime);
}

QString PulseServer::socketPath() const {
    return runtime_.path() + "/pulse/native";
}

// Names the private server outright, so a child reaches it even before the constructor has changed
// this process's own variables, as the daemon's start needs. Dropping the bus address keeps
// children from being pointed at the user's session bus.
QProcessEnvironment PulseServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("PULSE_SERVER", "unix:" + socketPath());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

std::optional<QString> PulseServer::pactl(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert("LC_ALL", "C"); // its listings are read by their English labels
    process.setProcessEnvironment(env);
    process.start("pactl", arguments);
    // A program that cannot be started fails here as well. After a timeout, the local QProcess
    // ends the running pactl when it is destroyed.
    if (!process.waitForFinished(workCeilingMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The caller owns the process and must keep it until the sound is over, since destroying a running
// QProcess kills it. A failed start is not reported here; it shows in the returned process.
std::unique_ptr<QProcess> PulseServer::play(const QString& wav, const QStringList& extra) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->start("paplay", QStringList{"-d", sinkName()} + extra + QStringList{wav});
    process->waitForStarted(workCeilingMs);
    return process;
}

// Builds the 44-byte header and the samples in one buffer and writes it in one go; false when the
// file cannot be opened or takes fewer bytes. One second of mono at 48000 Hz has 96000 data bytes,
// a RIFF size of 96036, 96000 bytes per second and 2 bytes per frame.
bool PulseServer::writeWav(const QString& path, const std::vector<float>& samples, int rate,
                           int channels) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Two bytes per sample; the vector already counts the samples of all channels, so channels is
    // not a factor here.
    const quint32 data = quint32(samples.size() * 2);
    QByteArray bytes(44 + qsizetype(data), '\0');
    char* h = bytes.data();
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out its own 8 leading bytes: 44 + data - 8.
    qToLittleEndian<quint32>(36 + data, h + 4);
    std::copy_n("WAVEfmt ", 8, h + 8);
    qToLittleEndian<quint32>(16, h + 16);
    // Format 1 is uncompressed PCM.
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(quint16(channels), h + 22);
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    qToLittleEndian<quint32>(quint32(rate * channels * 2), h + 28);
    qToLittleEndian<quint16>(quint16(channels * 2), h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::copy_n("data", 4, h + 36);
    qToLittleEndian<quint32>(data, h + 40);
    // Clamping before scaling keeps the result within 16 bits: 1.0 becomes 32766 and -1.0 becomes
    // -32767, and louder input is cut to these.
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(std::lrint(std::clamp(samples[i], -1.0f, 0.99997f) * 32767)),
                                h + 44 + 2 * i);
    return file.write(bytes) == bytes.size();
}

// The length is rounded down to whole samples, and the phase starts at zero, so the first sample
// is 0.
std::vector<float> PulseServer::tone(double frequency, double seconds, int rate, float level) {
    std::vector<float> samples(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * float(std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// The generator is seeded anew in each call, so equal arguments give equal noise in the same
// build. The level has to be above zero, as the distribution requires; rare peaks beyond full
// scale are clamped.
std::vector<float> PulseServer::noise(double seconds, int rate, float level, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, level);
    std::vector<float> samples(std::size_t(seconds * rate));
    for (float& s : samples)
        s = std::clamp(normal(random), -1.0f, 1.0f);
    return samples;
}

// Kept on the heap because libpulse holds a pointer to it for the write callback. That callback
// advances frame on the loop's thread, so the other thread must hold the loop's lock to touch what
// both use.
struct InProcessTone::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    double frequency = 0;
    float level = 0;
    uint64_t frame = 0;
};

InProcessTone::InProcessTone(double frequency, float level) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.frequency = frequency;
    s.level = level;
    s.loop = pa_threaded_mainloop_new();
    s.context = pa_context_new(pa_threaded_mainloop_get_api(s.loop), "parvane test tone");
    pa_context_set_state_callback(
        s.context,
        [](pa_context*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        s.loop);
    // No server name is given, so the one in PULSE_SERVER is used; the flag keeps libpulse from
    // starting a daemon of its own when none answers.
    if (pa_context_connect(s.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    pa_threaded_mainloop_start(s.loop);
    pa_threaded_mainloop_lock(s.loop);
    // The wait gives up the lock while it sleeps, so the loop's thread can change the state and
    // signal through the callback above. A failed or ended connection also leaves the loop, and
    // the tone then stays not playing.
    while (pa_context_get_state(s.context) != PA_CONTEXT_READY &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(s.context)))
        pa_threaded_mainloop_wait(s.loop);
    if (pa_context_get_state(s.context) == PA_CONTEXT_READY) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
        s.stream = pa_stream_new(s.context, "test tone", &spec, nullptr);
        // Set before the stream connects, so that the server's first request for data already
        // finds it. It runs on the loop's thread.
        pa_stream_set_write_callback(
            s.stream,
            [](pa_stream* stream, size_t bytes, void* userdata) {
                auto* st = static_cast<State*>(userdata);
                std::vector<float> samples(bytes / sizeof(float));
                // The frame count carries on from one request to the next, so the sine has no jump
                // where two blocks meet.
                for (float& v : samples)
                    v = st->level * float(std::sin(2 * std::numbers::pi * st->frequency *
                                                   double(st->frame++) / 48000.0));
                pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0,
                                PA_SEEK_RELATIVE);
            },
            &s);
        // True means that the request to connect was accepted; the stream gets ready later, on the
        // loop's thread.
        playing_ =
            pa_stream_connect_playback(s.stream, PulseServer::sinkName().toUtf8().constData(),
                                       nullptr, pa_stream_flags_t(0), nullptr, nullptr) == 0;
    }
    pa_threaded_mainloop_unlock(s.loop);
}

InProcessTone::~InProcessTone() {
    State& s = *state_;
    if (s.loop) {
        pa_threaded_mainloop_lock(s.loop);
        if (s.stream) {
            // The callbacks are taken off under the lock, so the loop's thread cannot enter them
            // with a state that is being torn down.
            pa_stream_set_write_callback(s.stream, nullptr, nullptr);
            pa_stream_disconnect(s.stream);
            pa_stream_unref(s.stream);
        }
        pa_context_set_state_callback(s.context, nullptr, nullptr);
        pa_context_disconnect(s.context);
        // The lock has to be released before the stop, which waits for the loop's thread to end;
        // that thread may need the lock to get there. The loop is freed last, because the context
        // was built on its API.
        pa_threaded_mainloop_unlock(s.loop);
        pa_threaded_mainloop_stop(s.loop);
        pa_context_unref(s.context);
        pa_threaded_mainloop_free(s.loop);
    }
}

} // namespace parvane::support
