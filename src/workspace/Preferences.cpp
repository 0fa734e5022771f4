/*
 * Joins the preference declarations to the Defaults store. The lookups at the top choose a
 * declaration or build a key from run-time text, and archivedKeys fixes which keys an archive
 * carries. The read overloads fetch by key and supply the fallback, with the number and flag
 * readers checking the stored type before they let the store convert it. The write overloads pick
 * the store's setter by the preference's type and hand back its result.
 */
#include "workspace/Preferences.h"

#include "platform/Crypto.h"

namespace parvane::Preferences {

// The comparison is exact and case-sensitive, so "Local" gives none and callers have to handle
// that. The professional pair has no fallback, so until it is stored it reads as an empty text.
std::optional<TextPreference> pairSource(const QString& engine) {
    if (engine == QLatin1String("local"))
        return localSourceCode;
    if (engine == QLatin1String("professional"))
        return professionalSourceCode;
    return std::nullopt;
}

std::optional<TextPreference> pairTarget(const QString& engine) {
    if (engine == QLatin1String("local"))
        return localTargetCode;
    if (engine == QLatin1String("professional"))
        return professionalTargetCode;
    return std::nullopt;
}

std::optional<TextPreference> voice(const QString& language) {
    for (const TextPreference& preference : {voiceEnGB, voiceEnUS, voiceZhCN, voiceZhTW})
        if (preference.name().mid(6) == language)
            return preference;
    return std::nullopt;
}

QString mailCooldownKey(const QString& address) {
    // Trimming and lower-casing come before the hash, so spellings that differ only in case or
    // outer spaces share one cool-down. Changing either step, or the prefix, would leave the
    // stored cool-downs under keys that are no longer looked up.
    return QStringLiteral("parvane.mailCooldown.") +
           hexString(Crypto::sha256(address.trimmed().toLower().toUtf8()));
}

namespace {

// A template because the list below mixes number, flag, text, enumeration and data preferences;
// name() is all it needs from them.
template <typename P> QString entry(const P& preference) {
    return preference.name();
}

// Whether the value under `key` is one the store reads as a number or a flag: a number, a
// boolean or a text (a numeric text converts). Data, lists, dictionaries and dates are not.
bool readsAsNumber(const Defaults& store, const QString& key) {
    // An absent entry falls to the default branch too, which is how the readers below come to
    // their fallback without a separate test for presence.
    switch (store.object(key).typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

} // namespace

const QStringList& archivedKeys() {
    // Built once, on the first call, and shared by reference afterwards. A newly declared
    // preference is not archived until it is added here.
    static const QStringList keys = {
        entry(translationEngine),
        entry(localSourceCode),
        entry(localTargetCode),
        entry(professionalSourceCode),
        entry(professionalTargetCode),
        entry(sourceLanguage),
        entry(targetLanguage),
        entry(captionDefaultsVersion),
        entry(sidebarCollapsed),
        entry(transcriptLayout),
        entry(transcriptLanguage),
        entry(accentChoice),
        entry(captureMicrophone),
        entry(captureSystemAudio),
        entry(captureMicrophoneUID),
        entry(interfaceLanguage),
        entry(captionTheme),
        entry(sidebarOpacity),
        entry(captionTypeface),
        entry(desktopCompactWidth),
        entry(desktopCompactHeight),
        entry(desktopFontSize),
        entry(desktopCaptionCount),
        entry(desktopBackgroundOpacity),
        entry(desktopGlass),
        entry(keywordText),
        entry(highlightKeywords),
        entry(autoFollow),
        entry(captionSize),
        entry(keepHistory),
        entry(weeklyTimetable),
        entry(wordMask),
        entry(voiceEnGB),
        entry(voiceEnUS),
        entry(voiceZhCN),
        entry(voiceZhTW),
    };
    return keys;
}

bool read(const Defaults& store, const Preference<bool>& preference) {
    const QString key = preference.name();
    // The type is tested first because the converting getter returns a plain bool, which could not
    // tell a stored false from an unusable entry. The real and integer readers follow the same
    // pattern.
    return readsAsNumber(store, key) ? store.boolean(key) : preference.fallback;
}

double read(const Defaults& store, const Preference<double>& preference) {
    const QString key = preference.name();
    return readsAsNumber(store, key) ? store.real(key) : preference.fallback;
}

qint64 read(const Defaults& store, const Preference<qint64>& preference) {
    const QString key = preference.name();
    return readsAsNumber(store, key) ? store.integer(key) : preference.fallback;
}

QString read(const Defaults& store, const TextPreference& preference) {
    if (std::optional<QString> text = store.string(preference.name()))
        return *text;
    // Without a fallback the result is an empty text, the same as a stored empty one. Callers for
    // whom absence matters use stored() instead.
    return preference.fallback ? QString::fromUtf16(preference.fallback) : QString();
}

QByteArray read(const Defaults& store, const DataPreference& preference) {
    return store.data(preference.name()).value_or(QByteArray());
}

// The setter runs on this function's own copy of `store`, so this and the other writers rely on
// copies of Defaults sharing one set of values.
bool write(Defaults store, const Preference<bool>& preference, bool value) {
    return store.setBoolean(preference.name(), value);
}

bool write(Defaults store, const Preference<double>& preference, double value) {
    return store.setReal(preference.name(), value);
}

bool write(Defaults store, const Preference<qint64>& preference, qint64 value) {
    return store.setInteger(preference.name(), value);
}

bool write(Defaults store, const TextPreference& preference, const QString& value) {
    return store.setString(preference.name(), value);
}

bool write(Defaults store, const DataPreference& preference, const QByteArray& value) {
    return store.setData(preference.name(), value);
}

} // namespace parvane::Preferences
