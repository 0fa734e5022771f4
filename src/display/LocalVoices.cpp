/*
 * Chooses a voice for a language and describes voices for a list. `select` tries the stored
 * choice, then the head of the list sorted by `available`, then the synthesizer's own pick, so the
 * order of that sort decides the default voice.
 */
#include "display/LocalVoices.h"

#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QCollator>
#include <algorithm>

namespace parvane {

const QStringList& LocalVoices::locales() {
    static const QStringList codes{QStringLiteral("en-GB"), QStringLiteral("zh-CN"),
                                   QStringLiteral("zh-TW")};
    return codes;
}

QList<SynthesisVoice> LocalVoices::available(const QString& language) {
    QList<SynthesisVoice> voices;
    for (const SynthesisVoice& voice : SynthesisVoices::installed())
        if (voice.language == language)
            voices.append(voice);
    // The collator is made on each call, so a change of interface language takes effect in the
    // next list.
    QCollator collator(locale(currentInterfaceLanguage()));
    // Puts "Voice 2" before "Voice 10", which a plain comparison by character would reverse.
    collator.setNumericMode(true);
    std::stable_sort(voices.begin(), voices.end(),
                     [&](const SynthesisVoice& a, const SynthesisVoice& b) {
                         // Relies on the numeric values of the quality enum rising with quality;
                         // names are compared only between voices of equal quality.
                         if (a.quality != b.quality)
                             return int(a.quality) > int(b.quality);
                         return collator.compare(a.name, b.name) < 0;
                     });
    return voices;
}

std::optional<SynthesisVoice> LocalVoices::select(const QString& language,
                                                  const Defaults& defaults) {
    const std::optional<TextPreference> preference = Preferences::voice(language);
    // A language without a voice preference reads as an empty choice and goes on to the sorted
    // list.
    const QString chosen = preference ? Preferences::read(defaults, *preference) : QString();
    if (!chosen.isEmpty())
        if (auto voice = SynthesisVoices::withIdentifier(chosen);
            voice && voice->language == language)
            return voice;
    const QList<SynthesisVoice> voices = available(language);
    if (!voices.isEmpty())
        return voices.first();
    return SynthesisVoices::forLanguage(language);
}

std::optional<SynthesisVoice> LocalVoices::select(const QString& language) {
    return select(language, AccountWorkspace::defaults());
}

QString LocalVoices::label(const SynthesisVoice& voice) {
    const QString separator = QStringLiteral(" · ");
    QString text = voice.name;
    if (voice.gender == SynthesisVoice::Gender::male)
        text += separator + L("男声");
    else if (voice.gender == SynthesisVoice::Gender::female)
        text += separator + L("女声");
    if (voice.quality == SynthesisVoice::Quality::enhanced)
        text += separator + L("增强");
    else if (voice.quality == SynthesisVoice::Quality::premium)
        text += separator + L("优质");
    return text;
}

} // namespace parvane
