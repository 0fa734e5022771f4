/*
 * Carries changes from the settings controls to the store and announces them. The pane and the
 * session flags live in this object and have their own signals, sent only on a real change.
 * Control values are not cached: a setter writes to the store and emits nothing itself, and
 * listeners hear of it through the store's notifier.
 */
#include "workspace/SettingsModel.h"

namespace parvane {

SettingsModel::SettingsModel(Defaults store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {
    // Signal to signal, so the changed key passes straight on to this model's listeners, including
    // for writes made elsewhere.
    connect(store_.notifier(), &DefaultsNotifier::changed, this, &SettingsModel::preferenceChanged);
}

void SettingsModel::setPane(PreferencePage pane) {
    if (pane == pane_)
        return;
    pane_ = pane;
    emit paneChanged(pane);
}

void SettingsModel::setSession(const SessionFlags& session) {
    if (session == session_)
        return;
    session_ = session;
    emit sessionChanged();
}

void SettingsModel::setNumber(const Preference<double>& preference, double value) {
    Preferences::write(store_, preference, value);
}

void SettingsModel::setFlag(const Preference<bool>& preference, bool value) {
    Preferences::write(store_, preference, value);
}

void SettingsModel::setText(const TextPreference& preference, const QString& value) {
    Preferences::write(store_, preference, value);
}

void SettingsModel::setCaptionCount(qint64 count) {
    Preferences::write(store_, Preferences::desktopCaptionCount, count);
}

void SettingsModel::setEngine(const QString& engine) {
    Preferences::write(store_, Preferences::translationEngine, engine);
}

void SettingsModel::setTranslationSourceCode(const QString& code) {
    // The key depends on the engine stored at this moment: sourceLanguage for "local", otherwise
    // localSourceCode. When both change, call setEngine first, or the code lands in the other
    // pair.
    Preferences::write(store_, translationSource(), code);
}

void SettingsModel::setTranslationTargetCode(const QString& code) {
    Preferences::write(store_, translationTarget(), code);
}

} // namespace parvane
