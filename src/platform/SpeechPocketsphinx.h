#pragma once

#include "platform/SpeechModels.h"
#include "platform/SpeechRecognizer.h"

#include <QPair>
#include <mutex>

namespace parvane {

/// Settings of the pocketsphinx recognizer. The defaults are what the product uses.
struct PocketsphinxOptions {
    QString systemFolder; ///< the packages' model folder; empty: `SpeechModels::systemFolder()`
    QString packFolder;   ///< the speech packs; empty: `PackFolders::speech()`
    QString grammarFile;  ///< a JSGF grammar that replaces the language model (tests, benchmarks)
    /// Extra decoder settings such as {"-beam", "1e-40"} (benchmarks); names must start with
    /// "-" and are passed to the decoder's own option parser. One that the recognizer sets
    /// itself ("-fwdflat", "-vad_postspeech") replaces the recognizer's value.
    QList<QPair<QString, QString>> decoderSettings;
};

/// Speech recognition with CMU pocketsphinx over the installed models. Each analyzer owns one
/// decoder, loaded by `prepare` on the analyzer's worker thread. The decoder's speech/silence
/// detector splits the audio into utterances: while one is spoken its partial hypothesis is
/// reported as volatile results (at most every 100 ms of audio, and only when it changed), and
/// once the detector has heard 0.3 s of silence the utterance's final hypothesis is the final
/// result. The decoder searches in one pass (the lexicon tree, then the best path through its
/// word lattice), without the flat second pass that would delay every final result.
class PocketsphinxRecognizer final : public SpeechRecognizer {
public:
    explicit PocketsphinxRecognizer(PocketsphinxOptions options = {});

    bool isAvailable() const override;
    QCoro::Task<QStringList> installedLocales() override;
    QCoro::Task<std::optional<QString>> supportedLocale(QString code) override;
    std::optional<SpeechAudioFormat> bestAudioFormat(const QString& locale) override;
    std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const QString& locale,
                                                 std::optional<SpeechError>* error) override;
    void rescan() override;

    /// The installed models, as last scanned.
    std::vector<SpeechModel> models();

private:
    std::optional<SpeechModel> model(const QString& locale);

    PocketsphinxOptions options_;
    std::mutex lock_;
    std::optional<std::vector<SpeechModel>> models_;
};

} // namespace parvane
