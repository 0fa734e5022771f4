#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace parvane {

/// One installed speech-synthesis voice (an espeak-ng voice).
struct SynthesisVoice {
    enum class Gender { unspecified = 0, male = 1, female = 2 };
    enum class Quality { standard = 1, enhanced = 2, premium = 3 };

    /// Stable identifier: the voice file's name within the voice data ("gmw/en-GB-x-rp").
    QString identifier;
    /// The voice's own name ("English (Received Pronunciation)").
    QString name;
    /// The BCP-47 code of the language it speaks ("en-GB", "en-US", "zh-CN" for Mandarin).
    QString language;
    /// espeak-ng voices have no quality grades; every voice is `standard`.
    Quality quality = Quality::standard;
    Gender gender = Gender::unspecified;

    bool operator==(const SynthesisVoice&) const = default;
};

/// The installed voices. Every call asks the synthesizer afresh; no cache. Any thread.
namespace SynthesisVoices {

/// Every installed voice, in the synthesizer's order.
QList<SynthesisVoice> installed();
/// The installed voice with this identifier, if any.
std::optional<SynthesisVoice> withIdentifier(const QString& identifier);
/// The synthesizer's own voice for a language code (any case, such as "zh-TW" or "en"): the
/// voice that names the code (or, failing that, its primary language) with the best priority;
/// any Chinese code is read with the Mandarin voice. None when no voice speaks the language.
std::optional<SynthesisVoice> forLanguage(const QString& code);

} // namespace SynthesisVoices

} // namespace parvane
