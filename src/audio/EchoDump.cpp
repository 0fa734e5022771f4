/*
 * Writes float samples as 16-bit PCM to three WAV files. Each file opens with a header for zero
 * samples, append() adds data and counts it, and finish(), run by the destructor, overwrites the
 * header with the final sizes. Until then the header describes an empty file.
 */
#include "audio/EchoDump.h"

#include <QDateTime>
#include <QDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace parvane {

namespace {
QByteArray header(qint64 samples) {
    const quint32 data = quint32(samples * 2);
    QByteArray bytes(44, '\0');
    char* h = bytes.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h + at); };
    std::copy_n("RIFF", 4, h);
    // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36, plus the data.
    put32(4, 36 + data);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, 16000);
    // Bytes per second: 16000 samples of 2 bytes each.
    put32(28, 32000);
    put16(32, 2);
    put16(34, 16);
    std::copy_n("data", 4, h + 36);
    put32(40, data);
    return bytes;
}
} // namespace

std::unique_ptr<EchoDump> EchoDump::fromEnvironment() {
    const QString folder = qEnvironmentVariable("PARVANE_ECHO_DUMP");
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return nullptr;
    const QString stem = QDir(folder).filePath(
        "parvane-echo-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz"));
    std::unique_ptr<EchoDump> dump(new EchoDump);
    const char* names[] = {"-microphone.wav", "-reference.wav", "-processed.wav"};
    // An early return destroys `dump`, whose destructor closes the files already opened.
    for (int i = 0; i < 3; ++i)
        if (!open(dump->files_[i], stem + names[i]))
            return nullptr;
    return dump;
}

EchoDump::~EchoDump() {
    for (Wav& wav : files_)
        finish(wav);
}

bool EchoDump::open(Wav& wav, const QString& path) {
    wav.file.setFileName(path);
    return wav.file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           wav.file.write(header(0)) == 44;
}

void EchoDump::append(Wav& wav, const std::vector<float>& samples) {
    QByteArray bytes(qsizetype(samples.size() * 2), '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        // NaN and infinities become silence. The upper limit keeps the result inside qint16:
        // 0.99997 * 32768 rounds to 32767, while 1.0 would give 32768, one too many.
        const float v = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 0.99997f) : 0;
        qToLittleEndian(qint16(std::lrint(v * 32768.0f)), bytes.data() + 2 * i);
    }
    wav.file.write(bytes);
    wav.samples += qint64(samples.size());
}

void EchoDump::finish(Wav& wav) {
    // After a failure in fromEnvironment() some files were never opened and have no header to
    // rewrite.
    if (!wav.file.isOpen())
        return;
    wav.file.seek(0);
    wav.file.write(header(wav.samples));
    wav.file.close();
}

void EchoDump::write(const std::vector<float>& microphone, const std::vector<float>& reference,
                     const std::vector<float>& processed) {
    append(files_[0], microphone);
    append(files_[1], reference);
    append(files_[2], processed);
}

} // namespace parvane
