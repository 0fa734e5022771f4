#pragma once

// What the benchmarks of on-device recognition share: the read speech of Debian's
// pocketsphinx-testdata (LibriVox recordings with their transcripts), the decoder settings a run
// puts on top of the product's in PARVANE_BENCH_DECODER (e.g. "-beam 1e-40 -pl_window 5"), and
// the recognition of one recording with its word errors.
#include "platform/SpeechPocketsphinx.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace parvane::bench {

inline const QString speechDataFolder =
    QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");

struct Recording {
    QString name;
    std::vector<std::int16_t> samples; ///< 16 kHz mono
    QStringList words;                 ///< the transcript, lower case
};

/// The samples of a 16-bit PCM WAV file's data chunk; empty when it cannot be read.
inline std::vector<std::int16_t> readWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    int at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        quint32 size = 0;
        std::memcpy(&size, bytes.constData() + at + 4, 4);
        if (id == "data") {
            std::vector<std::int16_t> samples(std::min<qint64>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.constData() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + int(size) + int(size % 2);
    }
    return {};
}

/// The recordings with their transcripts; empty when pocketsphinx-testdata is not installed.
inline const std::vector<Recording>& recordings() {
    static const std::vector<Recording> all = [] {
        std::vector<Recording> result;
        QFile transcripts(speechDataFolder + QStringLiteral("/transcription"));
        if (!transcripts.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray& line : transcripts.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line).trimmed();
            const int open = text.lastIndexOf(QLatin1Char('('));
            if (open < 0)
                continue;
            Recording recording;
            recording.name = text.mid(open + 1).chopped(1);
            for (const QString& word : text.left(open).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (word != QLatin1String("<s>") && word != QLatin1String("</s>"))
                    recording.words.append(word.toLower());
            recording.samples = readWav(speechDataFolder + QLatin1Char('/') + recording.name +
                                        QStringLiteral(".wav"));
            if (!recording.samples.empty())
                result.push_back(recording);
        }
        return result;
    }();
    return all;
}

/// The product's recognizer settings with those of PARVANE_BENCH_DECODER on top.
inline PocketsphinxOptions decoderOptions() {
    PocketsphinxOptions options;
    const QStringList extra =
        qEnvironmentVariable("PARVANE_BENCH_DECODER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i + 1 < extra.size(); i += 2)
        options.decoderSettings.append({extra[i], extra[i + 1]});
    return options;
}

/// Word-level edit distance (substitutions, insertions and deletions).
inline int editDistance(const QStringList& a, const QStringList& b) {
    std::vector<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

/// An analyzer for US English, prepared; none when the model cannot be loaded.
inline std::unique_ptr<SpeechAnalyzer> preparedAnalyzer(PocketsphinxRecognizer& recognizer) {
    auto analyzer = recognizer.makeAnalyzer(QStringLiteral("en-US"), nullptr);
    if (!analyzer || QCoro::waitFor(analyzer->prepare({16000, 1})))
        return nullptr;
    return analyzer;
}

/// What recognizing one recording gave.
struct Transcription {
    int errors = 0;           ///< word errors of the final results against the transcript
    int words = 0;            ///< words of the transcript
    double decodeSeconds = 0; ///< from the first buffer given to the end of the results
    double audioSeconds = 0;
};

/// Recognizes `recording` with a prepared analyzer: the audio given in 100 ms buffers as fast as
/// they are taken, then finished.
inline Transcription transcribe(SpeechAnalyzer& analyzer, const Recording& recording) {
    QElapsedTimer timer;
    timer.start();
    SpeechInput input(1 << 20);
    analyzer.start(input);
    for (std::size_t at = 0; at < recording.samples.size(); at += 1600)
        input.yield(std::vector<std::int16_t>(recording.samples.begin() + at,
                                              recording.samples.begin() +
                                                  std::min(recording.samples.size(), at + 1600)));
    input.finish();
    QStringList heard;
    while (auto result = QCoro::waitFor(analyzer.results().next()))
        if (result->isFinal)
            heard += result->text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Transcription transcription;
    transcription.decodeSeconds = timer.nsecsElapsed() / 1e9;
    transcription.audioSeconds = recording.samples.size() / 16000.0;
    transcription.errors = editDistance(recording.words, heard);
    transcription.words = int(recording.words.size());
    return transcription;
}

} // namespace parvane::bench
