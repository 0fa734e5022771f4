#pragma once

#include <QFile>
#include <memory>
#include <vector>

namespace parvane {

/// The echo debugging switch: when the environment variable PARVANE_ECHO_DUMP names a folder
/// at the start of a capture with both sources, the echo path writes three 16 kHz mono WAV files
/// there, "parvane-echo-<time>-microphone.wav" (the microphone as it reached the echo path),
/// "-reference.wav" (the reference sample for sample as the canceller got it, silence where the
/// block passed through) and "-processed.wav" (what was emitted), for offline echo analysis.
///
/// Threads: made on the main thread, written on the echo path's worker, closed by its owner.
class EchoDump {
public:
    /// None unless the switch is set and the files can be created.
    static std::unique_ptr<EchoDump> fromEnvironment();
    ~EchoDump();

    void write(const std::vector<float>& microphone, const std::vector<float>& reference,
               const std::vector<float>& processed);

private:
    EchoDump() = default;
    struct Wav {
        QFile file;
        qint64 samples = 0;
    };
    static bool open(Wav& wav, const QString& path);
    static void append(Wav& wav, const std::vector<float>& samples);
    static void finish(Wav& wav);
    Wav files_[3];
};

} // namespace parvane
