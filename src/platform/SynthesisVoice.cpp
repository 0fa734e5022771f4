/*
 * Lists the espeak-ng voices and picks one by identifier or by language code. Each public call
 * runs entries(), which opens an espeak session, walks the voice list and copies it into Entry
 * values, so the lookups afterwards work on plain Qt data. The language lookup goes through
 * bestFor(), which compares against the lower-case codes kept in Entry, not against the tidied
 * code shown in the voice. When the session is not ready the list is empty, and the lookups then
 * find nothing.
 */
#include "platform/SynthesisVoice.h"

#include "platform/SynthesisEspeak.h"

#include <QRegularExpression>
#include <cstring>
#include <espeak-ng/speak_lib.h>

namespace parvane {
namespace {

struct Entry {
    SynthesisVoice voice;
    QList<QPair<int, QString>> languages; // (priority, lower-case code) as espeak lists them
};

// "en-gb" -> "en-GB"; language subtags lower case, two-letter and three-digit regions kept
// with regions in upper case.
QString canonical(const QString& code) {
    QStringList parts = code.split(QLatin1Char('-'));
    // Starts at 1 because a two-letter language such as "en" would pass the size test too and be
    // upper-cased.
    for (int i = 1; i < parts.size(); ++i)
        if (parts[i].size() == 2)
            parts[i] = parts[i].toUpper();
    parts[0] = parts[0].toLower();
    return parts.join(QLatin1Char('-'));
}

// A plain language or language-region code ("en", "yue", "en-gb", "en-029").
bool plain(const QString& code) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{2,3}(-([a-z]{2}|[0-9]{3}))?$"));
    return pattern.match(code).hasMatch();
}

// The voice's language: Mandarin is "zh-CN"; otherwise the first plain code of its list.
QString languageOf(const QList<QPair<int, QString>>& languages) {
    for (const auto& [priority, code] : languages) {
        // Tested before plain(), since "cmn" is itself a plain three-letter code and would be
        // returned as it stands.
        if (code == QLatin1String("cmn"))
            return QStringLiteral("zh-CN");
        if (plain(code))
            return canonical(code);
    }
    // No code was plain: the first one is used anyway, and a voice without codes gets an empty
    // language.
    return languages.isEmpty() ? QString() : canonical(languages.first().second);
}

QList<Entry> entries() {
    QList<Entry> result;
    SynthesisEspeak::Session session = SynthesisEspeak::lock();
    if (!session.ready)
        return result;
    const espeak_VOICE** voices = espeak_ListVoices(nullptr);
    for (; voices && *voices; ++voices) {
        const espeak_VOICE* voice = *voices;
        Entry entry;
        // The field packs entries as one priority byte followed by a NUL-terminated code, and a
        // zero priority byte ends it. The bytes 2 "en-gb" NUL 3 "en" NUL 0 give (2, "en-gb") and
        // (3, "en").
        for (const char* p = voice->languages; p && *p;) {
            const int priority = static_cast<unsigned char>(*p);
            const char* code = p + 1;
            entry.languages.append({priority, QString::fromUtf8(code).toLower()});
            p = code + std::strlen(code) + 1;
        }
        entry.voice.identifier = QString::fromUtf8(voice->identifier);
        entry.voice.name = QString::fromUtf8(voice->name);
        entry.voice.language = languageOf(entry.languages);
        entry.voice.gender = voice->gender == 1   ? SynthesisVoice::Gender::male
                             : voice->gender == 2 ? SynthesisVoice::Gender::female
                                                  : SynthesisVoice::Gender::unspecified;
        result.append(entry);
    }
    return result;
}

std::optional<SynthesisVoice> bestFor(const QList<Entry>& all, const QString& code) {
    const Entry* best = nullptr;
    int bestPriority = 0;
    // A lower number is the better priority; on a tie the voice listed earlier stays. `code` must
    // be lower case already, as the stored codes are.
    for (const Entry& entry : all)
        for (const auto& [priority, language] : entry.languages)
            if (language == code && (!best || priority < bestPriority)) {
                best = &entry;
                bestPriority = priority;
            }
    if (!best)
        return std::nullopt;
    return best->voice;
}

} // namespace

QList<SynthesisVoice> SynthesisVoices::installed() {
    QList<SynthesisVoice> voices;
    for (const Entry& entry : entries())
        voices.append(entry.voice);
    return voices;
}

std::optional<SynthesisVoice> SynthesisVoices::withIdentifier(const QString& identifier) {
    for (const Entry& entry : entries())
        if (entry.voice.identifier == identifier)
            return entry.voice;
    return std::nullopt;
}

std::optional<SynthesisVoice> SynthesisVoices::forLanguage(const QString& code) {
    const QString lower = code.toLower();
    if (lower.isEmpty())
        return std::nullopt;
    const QList<Entry> all = entries();
    const QString primary = lower.section(QLatin1Char('-'), 0, 0);
    // Chinese written as "zh-…" is read in Mandarin, except Cantonese codes.
    if (primary == QLatin1String("zh") && !lower.contains(QLatin1String("yue")))
        if (auto mandarin = bestFor(all, QStringLiteral("cmn")))
            return mandarin;
    // "en-AU" is looked up as "en-au" and, if no voice lists that, as "en". Chinese codes also
    // arrive here when no voice lists "cmn".
    if (auto exact = bestFor(all, lower))
        return exact;
    return bestFor(all, primary);
}

} // namespace parvane
