#pragma once

#include "platform/Defaults.h"
#include "workspace/DisplayOptions.h"
#include "workspace/InterfaceText.h"
#include "workspace/WordMask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <span>

namespace parvane {

/// One stored preference: its key and the value an absent or unreadable entry reads as.
/// Readers, listeners, the settings panes and the account archive all go through these
/// declarations, so a key is spelled once in the program.
template <typename T> struct Preference {
    const char16_t* key;
    T fallback;
    QString name() const { return QString::fromUtf16(key); }
    bool is(const QString& changed) const { return changed == name(); }
};

/// A text preference; a fallback of nullptr means "absent": the reader gives none.
using TextPreference = Preference<const char16_t*>;

/// A data preference (raw bytes); absent reads as empty.
struct DataPreference {
    const char16_t* key;
    QString name() const { return QString::fromUtf16(key); }
    bool is(const QString& changed) const { return changed == name(); }
};

/// The cases of a stored enumeration, for readers that turn its raw value back into a case.
template <typename E> struct StoredCases;
template <> struct StoredCases<TranscriptLayout> {
    static constexpr const auto& all = allTranscriptLayouts;
};
template <> struct StoredCases<TranscriptLanguage> {
    static constexpr const auto& all = allTranscriptLanguages;
};
template <> struct StoredCases<CaptionTheme> {
    static constexpr const auto& all = allCaptionThemes;
};
template <> struct StoredCases<CaptionTypeface> {
    static constexpr const auto& all = allCaptionTypefaces;
};
template <> struct StoredCases<AccentChoice> {
    static constexpr const auto& all = allAccentChoices;
};
template <> struct StoredCases<InterfaceLanguage> {
    static constexpr const auto& all = allInterfaceLanguages;
};
template <> struct StoredCases<WordMask> { static constexpr const auto& all = allWordMasks; };

/// Every preference of the program. The per-account ones live in the active account's store
/// (AccountWorkspace::defaults()); the last two groups live in the standard store.
namespace Preferences {

// The engine and its language pairs.
inline constexpr TextPreference translationEngine{u"translationEngine", u"professional"};
inline constexpr TextPreference localSourceCode{u"localSourceCode", u"en-GB"};
inline constexpr TextPreference localTargetCode{u"localTargetCode", u"zh-Hans-CN"};
inline constexpr TextPreference professionalSourceCode{u"professionalSourceCode", nullptr};
inline constexpr TextPreference professionalTargetCode{u"professionalTargetCode", nullptr};
inline constexpr TextPreference sourceLanguage{u"sourceLanguage", u"en"};
inline constexpr TextPreference targetLanguage{u"targetLanguage", u"zh"};
/// The preferences under which `engine` ("local" or "professional") keeps its last pair: the
/// engine's text followed by "SourceCode" / "TargetCode"; none for another engine text.
std::optional<TextPreference> pairSource(const QString& engine);
std::optional<TextPreference> pairTarget(const QString& engine);

// One-time defaults: the version each set of defaults was last applied at.
inline constexpr Preference<qint64> captionDefaultsVersion{u"captionDefaultsVersion", 0};
inline constexpr Preference<qint64> desktopDefaultsVersion{u"desktopDefaultsVersion", 0};

// The main window.
inline constexpr Preference<bool> sidebarCollapsed{u"sidebarCollapsed", false};
inline constexpr Preference<double> sidebarOpacity{u"sidebarOpacity", 0.9};
inline constexpr Preference<TranscriptLayout> transcriptLayout{u"transcriptLayout",
                                                               TranscriptLayout::bubbles};
inline constexpr Preference<TranscriptLanguage> transcriptLanguage{u"transcriptLanguage",
                                                                   TranscriptLanguage::translated};
inline constexpr Preference<AccentChoice> accentChoice{u"parvaneAccentChoice", AccentChoice::mono};
inline constexpr Preference<InterfaceLanguage> interfaceLanguage{u"parvaneInterfaceLanguage",
                                                                 InterfaceLanguage::simplified};
inline constexpr Preference<CaptionTheme> captionTheme{u"captionTheme", CaptionTheme::automatic};
inline constexpr Preference<CaptionTypeface> captionTypeface{u"captionTypeface",
                                                             CaptionTypeface::system};

// Capture.
inline constexpr Preference<bool> captureMicrophone{u"captureMicrophone", true};
/// The computer's sound starts off: the professional engine takes one source at a time, so a
/// new account's first start hears the microphone alone. A stored value is read as it is.
inline constexpr Preference<bool> captureSystemAudio{u"captureSystemAudioV22", false};
/// "" = the system's default input.
inline constexpr TextPreference captureMicrophoneUID{u"captureMicrophoneUID", u""};

// The desktop caption panel.
inline constexpr Preference<double> desktopCompactWidth{u"desktopCompactWidth", 680};
inline constexpr Preference<double> desktopCompactHeight{u"desktopCompactHeight", 125};
inline constexpr Preference<double> desktopFontSize{u"desktopFontSize", 20};
inline constexpr Preference<qint64> desktopCaptionCount{u"desktopCaptionCount", 3};
inline constexpr Preference<double> desktopBackgroundOpacity{u"desktopBackgroundOpacity", 0.35};
inline constexpr Preference<bool> desktopGlass{u"desktopGlass", true};

// Captions, keywords and history.
inline constexpr TextPreference keywordText{u"keywordText", u""};
inline constexpr Preference<bool> highlightKeywords{u"highlightKeywords", true};
inline constexpr Preference<bool> autoFollow{u"autoFollow", true};
inline constexpr Preference<double> captionSize{u"captionSize", 20};
inline constexpr Preference<bool> keepHistory{u"keepHistory", true};
/// A JSON array of periods.
inline constexpr DataPreference weeklyTimetable{u"weeklyTimetable"};
inline constexpr Preference<WordMask> wordMask{u"wordMask", WordMask::all};

// Read-aloud voices, one per voice language; absent = the best installed voice.
inline constexpr TextPreference voiceEnGB{u"voice.en-GB", nullptr};
inline constexpr TextPreference voiceEnUS{u"voice.en-US", nullptr};
inline constexpr TextPreference voiceZhCN{u"voice.zh-CN", nullptr};
inline constexpr TextPreference voiceZhTW{u"voice.zh-TW", nullptr};
/// The voice preference of a voice language ("en-GB", "en-US", "zh-CN", "zh-TW"); none for
/// another language.
std::optional<TextPreference> voice(const QString& language);

// The standard store: the last release notice shown, and per e-mail address the time until
// which no new code may be mailed.
inline constexpr TextPreference lastReleaseNotice{u"parvaneLastReleaseNotice", nullptr};
/// The key of an address's mail cool-down: "parvane.mailCooldown." and the lower-case
/// hexadecimal SHA-256 of the trimmed, lower-cased address.
QString mailCooldownKey(const QString& address);

/// The per-account keys that an account archive carries, in their fixed order.
const QStringList& archivedKeys();

// Reading. A value of a type the preference does not read reads as its fallback, as an absent
// one does (an archive or another version may have stored any type under any key). Numbers
// and booleans read a stored number, boolean or text (converting as the store does), else the
// fallback; a text reads the stored text (or number) or the fallback; data reads stored bytes
// (or a text's UTF-8), else none; an enumeration reads the case whose raw value the stored
// text is, else the fallback.
bool read(const Defaults& store, const Preference<bool>& preference);
double read(const Defaults& store, const Preference<double>& preference);
qint64 read(const Defaults& store, const Preference<qint64>& preference);
QString read(const Defaults& store, const TextPreference& preference);
QByteArray read(const Defaults& store, const DataPreference& preference);
/// The stored text only, none when absent or not a text (for preferences whose absence
/// means something, and for raw values carried over as they are).
template <typename P> std::optional<QString> stored(const Defaults& store, const P& preference) {
    return store.string(preference.name());
}

template <typename E>
requires requires {
    StoredCases<E>::all;
}
E read(const Defaults& store, const Preference<E>& preference) {
    const std::optional<QString> text = store.string(preference.name());
    if (!text)
        return preference.fallback;
    for (E value : StoredCases<E>::all)
        if (rawValue(value) == *text)
            return value;
    return preference.fallback;
}

// Writing. Each returns false when the store could not write its file (the value is kept in
// memory either way).
bool write(Defaults store, const Preference<bool>& preference, bool value);
bool write(Defaults store, const Preference<double>& preference, double value);
bool write(Defaults store, const Preference<qint64>& preference, qint64 value);
bool write(Defaults store, const TextPreference& preference, const QString& value);
bool write(Defaults store, const DataPreference& preference, const QByteArray& value);

template <typename E>
requires requires {
    StoredCases<E>::all;
}
bool write(Defaults store, const Preference<E>& preference, E value) {
    return store.setString(preference.name(), rawValue(value));
}

/// Removes the stored value, so the preference reads as its fallback again.
template <typename P> bool reset(Defaults store, const P& preference) {
    return store.remove(preference.name());
}

} // namespace Preferences

} // namespace parvane
