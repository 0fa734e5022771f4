#include "workspace/Preferences.h"

#include "platform/Crypto.h"

namespace parvane::Preferences {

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
    return QStringLiteral("parvane.mailCooldown.") +
           hexString(Crypto::sha256(address.trimmed().toLower().toUtf8()));
}

const QStringList& archivedKeys() {
    static const QStringList keys = {
        translationEngine.name(),
        localSourceCode.name(),
        localTargetCode.name(),
        professionalSourceCode.name(),
        professionalTargetCode.name(),
        sourceLanguage.name(),
        targetLanguage.name(),
        captionDefaultsVersion.name(),
        sidebarCollapsed.name(),
        transcriptLayout.name(),
        transcriptLanguage.name(),
        accentChoice.name(),
        captureMicrophone.name(),
        captureSystemAudio.name(),
        captureMicrophoneUID.name(),
        interfaceLanguage.name(),
        captionTheme.name(),
        sidebarOpacity.name(),
        captionTypeface.name(),
        desktopCompactWidth.name(),
        desktopCompactHeight.name(),
        desktopFontSize.name(),
        desktopCaptionCount.name(),
        desktopBackgroundOpacity.name(),
        desktopGlass.name(),
        keywordText.name(),
        highlightKeywords.name(),
        autoFollow.name(),
        captionSize.name(),
        keepHistory.name(),
        weeklyTimetable.name(),
        wordMask.name(),
        voiceEnGB.name(),
        voiceEnUS.name(),
        voiceZhCN.name(),
        voiceZhTW.name(),
    };
    return keys;
}

bool read(const Defaults& store, const Preference<bool>& preference) {
    const QString key = preference.name();
    return store.contains(key) ? store.boolean(key) : preference.fallback;
}

double read(const Defaults& store, const Preference<double>& preference) {
    const QString key = preference.name();
    return store.contains(key) ? store.real(key) : preference.fallback;
}

qint64 read(const Defaults& store, const Preference<qint64>& preference) {
    const QString key = preference.name();
    return store.contains(key) ? store.integer(key) : preference.fallback;
}

QString read(const Defaults& store, const TextPreference& preference) {
    if (std::optional<QString> text = store.string(preference.name()))
        return *text;
    return preference.fallback ? QString::fromUtf16(preference.fallback) : QString();
}

QByteArray read(const Defaults& store, const DataPreference& preference) {
    return store.data(preference.name()).value_or(QByteArray());
}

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
