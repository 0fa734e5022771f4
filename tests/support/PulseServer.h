#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace parvane::support {

/// A private PulseAudio server for audio integration tests and benchmarks: started as a child
/// process in the foreground with its own owner-only runtime folder, a null sink (`sinkName`) and,
/// as the fake microphone, a source remapped from the sink's monitor (`microphoneName`, the default
/// source), so whatever is played into the sink is heard by the microphone. While it lives, this
/// process's PULSE_SERVER and XDG_RUNTIME_DIR point at it; the destructor stops the server and
/// restores them. The server also ends when the thread that made this object ends, or when this
/// process is killed, so no daemon outlives its owner. Works as root without D-Bus or X.
///
/// A null sink with no low-latency client renders up to two seconds ahead, so that sound played
/// into it reaches monitors seconds late; the server therefore keeps one low-latency recorder on
/// the sink's monitor for its whole life, as a hardware output would behave, and waits until
/// the server reports the sink's latency down to the recorder's (the render-ahead of its start
/// has been played).
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    /// Whether the server runs; when not, `error()` says why.
    bool running() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    static QString sinkName() { return QStringLiteral("parvane_test_sink"); }
    static QString microphoneName() { return QStringLiteral("parvane_test_mic"); }
    QString socketPath() const;
    /// The server's process id while it runs (0 when it does not).
    qint64 processId() const { return daemon_ ? daemon_->processId() : 0; }

    /// Runs pactl against the server; its standard output, or none when it failed.
    std::optional<QString> pactl(const QStringList& arguments) const;
    /// Plays a WAV file into the sink with paplay, a process of its own; extra arguments
    /// (such as "--property=key=value") go before the file.
    std::unique_ptr<QProcess> play(const QString& wav, const QStringList& extra = {}) const;

    /// Writes a 16-bit WAV file of the samples (interleaved when channels > 1).
    static bool writeWav(const QString& path, const std::vector<float>& samples, int rate,
                         int channels = 1);
    /// A sine of `frequency` Hz at `level` (peak), `seconds` long.
    static std::vector<float> tone(double frequency, double seconds, int rate, float level);
    /// Gaussian noise at `level` (standard deviation), `seconds` long.
    static std::vector<float> noise(double seconds, int rate, float level, unsigned seed = 1);

    /// A folder for the test's files, removed with the server.
    QString folder() const { return files_.path(); }

private:
    QProcessEnvironment environment() const;
    /// Waits, for at most the ceiling of a wait, until the null sink renders no further ahead
    /// than the keeper asked; false when it never does or the server stops answering.
    bool awaitLowLatency() const;
    QTemporaryDir runtime_;
    QTemporaryDir files_;
    QString error_;
    std::unique_ptr<QProcess> daemon_;
    std::unique_ptr<QProcess> keeper_;

    struct Saved;
    std::unique_ptr<Saved> saved_;
};

/// Plays a sine into the private server's sink from this very process, on a raw libpulse
/// stream that carries no mark of ours other than this process's id.
class InProcessTone {
public:
    InProcessTone(double frequency, float level);
    ~InProcessTone();
    bool playing() const { return playing_; }
    struct State;

private:
    std::unique_ptr<State> state_;
    bool playing_ = false;
};

} // namespace parvane::support
