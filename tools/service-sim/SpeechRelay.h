#pragma once

#include "RelaySim.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>

namespace parvane {
class SpeechAnalyzer;
class SpeechInput;
class TranslationSession;
} // namespace parvane

namespace parvane::sim {

/// The simulator's relay answering one session as a relay does: it recognises the English
/// speech it hears with this computer's recognizer (pocketsphinx) and sends each utterance as
/// a segment, its growing text as it is spoken and its final text after the pause that ends it,
/// then the target side. The target is the simulator's own: the on-device translator's text
/// (Apertium) where it has the pair, otherwise the source text, each marked as simulated. After
/// the client's finish it recognises what is left, sends the last segments and "done".
///
/// A session whose source language is not English gets an "error": there is no recognizer for
/// it here. Threads: the thread of the relay (its event loop); recognition runs on the
/// analyzer's own thread.
class SpeechRelay final : public RelayAnswerer {
public:
    using Sender = std::function<void(const QJsonObject&)>;

    /// Marks a target text translated by the on-device translator.
    static QString translatedMark();
    /// Marks a target that is the source text, for a pair the translator does not have.
    static QString untranslatedMark();

    /// Starts loading the recognizer and the translator for `source` → `target` (language
    /// codes as the client gave them).
    SpeechRelay(QString source, QString target, Sender send);
    ~SpeechRelay() override;

    void audio(const QByteArray& pcm) override;
    void finish() override;

    struct State; ///< shared with the recognition, which may outlive the relay's session

private:
    std::shared_ptr<State> state_;
};

} // namespace parvane::sim
