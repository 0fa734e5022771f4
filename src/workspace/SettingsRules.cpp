/*
 * Decides what the settings page allows and shows, without keeping state or writing anything. The
 * enabling rules are plain tests on the session flags, in one case joined with the engine text.
 * The value readers look at the stored type themselves and are stricter than Preferences::read,
 * which also converts texts.
 */
#include "workspace/SettingsRules.h"

#include <algorithm>
#include <cmath>

namespace parvane::SettingsRules {

namespace {

bool isLocal(const QString& engine) {
    return engine == QLatin1String("local");
}

} // namespace

bool storageToggleEnabled(const SessionFlags& session) {
    return !session.pending;
}

bool interfaceLanguageEnabled(const SessionFlags& session) {
    return !(session.pending || session.busy || session.localPending);
}

bool engineControlEnabled(const SessionFlags& session) {
    return !(session.pending || session.busy || session.paused || session.localPending);
}

bool translationPacksEnabled(const SessionFlags& session, const QString& engine) {
    // Any other engine leaves the view editing a saved pair that is not the live one, so the
    // session flags do not matter.
    if (!isLocal(engine))
        return true;
    return !(session.busy || session.paused || session.localPending);
}

bool feedbackEnabled(const SessionFlags& session) {
    return !(session.busy || session.pending);
}

bool updatesEnabled(const SessionFlags& session) {
    return !(session.busy || session.pending);
}

// For "professional" this gives localSourceCode, not professionalSourceCode: the view edits
// on-device pairs whichever engine is chosen.
TextPreference translationSource(const QString& engine) {
    return isLocal(engine) ? Preferences::sourceLanguage : Preferences::localSourceCode;
}

TextPreference translationTarget(const QString& engine) {
    return isLocal(engine) ? Preferences::targetLanguage : Preferences::localTargetCode;
}

double number(const Defaults& store, const Preference<double>& preference) {
    const QVariant value = store.object(preference.name());
    // A stored text "24" or a boolean gives the fallback here, although Preferences::read would
    // convert it.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    default:
        return preference.fallback;
    }
}

double shown(double value, const SliderRange& range) {
    // Has to come before the clamp, which would pass NaN through because its comparisons are all
    // false. Infinity is caught as well: for desktopFontSize (14 to 32), 40 shows as 32 but
    // positive infinity shows as 14.
    if (!std::isfinite(value))
        return range.lower;
    return std::clamp(value, range.lower, range.upper);
}

bool flag(const Defaults& store, const Preference<bool>& preference) {
    const QVariant value = store.object(preference.name());
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong: {
        const qint64 whole = value.toLongLong();
        // 0 reads as false and 1 as true; another integer, such as 2, gives the fallback and not
        // true.
        return whole == 0 || whole == 1 ? whole == 1 : preference.fallback;
    }
    default:
        return preference.fallback;
    }
}

QString text(const Defaults& store, const TextPreference& preference) {
    const QVariant value = store.object(preference.name());
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return preference.fallback ? QString::fromUtf16(preference.fallback) : QString();
}

qint64 integer(const Defaults& store, const Preference<qint64>& preference) {
    const QVariant value = store.object(preference.name());
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Accepts 3.0 as 3 and turns 2.5 down. The bound keeps the value within what a double
        // holds exactly and qint64 can take, since converting an out-of-range double is undefined.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 1e15)
            return qint64(number);
        return preference.fallback;
    }
    default:
        return preference.fallback;
    }
}

std::optional<qint64> captionCountOption(const Defaults& store) {
    // An absent or unusable entry comes back as the fallback 3, so that option is marked. A stored
    // 5 is kept as 5 and marks none.
    const qint64 count = integer(store, Preferences::desktopCaptionCount);
    for (qint64 option : captionCounts)
        if (option == count)
            return option;
    return std::nullopt;
}

int paneColumnWidth(InterfaceLanguage language) {
    return language == InterfaceLanguage::english ? 142 : 116;
}

} // namespace parvane::SettingsRules
