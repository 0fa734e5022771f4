#pragma once

#include "platform/Defaults.h"
#include "workspace/PreferencePage.h"
#include "workspace/Preferences.h"
#include "workspace/SettingsRules.h"

#include <QObject>
#include <QString>
#include <optional>

namespace parvane {

/// The state behind the settings page: the selected pane (`appearance` for every new main
/// window; switching pages keeps it), the session flags the main window passes in, and the
/// reads and writes of every control through the account's preference store. Controls read
/// values by the rules of SettingsRules (a wrong type shows the fallback, nothing is written
/// until the user changes the control) and write at once; there is no save step. The store's
/// change notifier reaches every reader, so the main window, the live page and the desktop
/// panel follow a change without a restart. Main thread only.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsModel(Defaults store, QObject* parent = nullptr);

    Defaults store() const { return store_; }

    PreferencePage pane() const { return pane_; }
    void setPane(PreferencePage pane);

    SessionFlags session() const { return session_; }
    void setSession(const SessionFlags& session);

    // Which controls may be used now (SettingsRules over the session and the engine).
    bool storageToggleEnabled() const { return SettingsRules::storageToggleEnabled(session_); }
    bool interfaceLanguageEnabled() const {
        return SettingsRules::interfaceLanguageEnabled(session_);
    }
    bool engineControlEnabled() const { return SettingsRules::engineControlEnabled(session_); }
    bool translationPacksEnabled() const {
        return SettingsRules::translationPacksEnabled(session_, engine());
    }
    bool feedbackEnabled() const { return SettingsRules::feedbackEnabled(session_); }
    bool updatesEnabled() const { return SettingsRules::updatesEnabled(session_); }

    // Values as the controls show them, and their writes.
    double number(const Preference<double>& preference) const {
        return SettingsRules::number(store_, preference);
    }
    void setNumber(const Preference<double>& preference, double value);
    bool flag(const Preference<bool>& preference) const {
        return SettingsRules::flag(store_, preference);
    }
    void setFlag(const Preference<bool>& preference, bool value);
    QString text(const TextPreference& preference) const {
        return SettingsRules::text(store_, preference);
    }
    void setText(const TextPreference& preference, const QString& value);
    template <typename E> E choice(const Preference<E>& preference) const {
        return Preferences::read(store_, preference);
    }
    template <typename E> void setChoice(const Preference<E>& preference, E value) {
        Preferences::write(store_, preference, value);
    }
    /// The caption-count option the stored count marks (none for a count other than 2 or 3).
    std::optional<qint64> captionCount() const { return SettingsRules::captionCountOption(store_); }
    void setCaptionCount(qint64 count);

    /// The stored engine text ("professional", "local", or whatever else is stored).
    QString engine() const { return text(Preferences::translationEngine); }
    void setEngine(const QString& engine);
    /// The pair the translation-model view edits now (SettingsRules::translationSource).
    TextPreference translationSource() const { return SettingsRules::translationSource(engine()); }
    TextPreference translationTarget() const { return SettingsRules::translationTarget(engine()); }
    QString translationSourceCode() const { return text(translationSource()); }
    QString translationTargetCode() const { return text(translationTarget()); }
    void setTranslationSourceCode(const QString& code);
    void setTranslationTargetCode(const QString& code);

signals:
    void paneChanged(PreferencePage pane);
    /// The session flags changed: the enabled states may differ.
    void sessionChanged();
    /// A preference of the store changed, whoever wrote it.
    void preferenceChanged(const QString& key);

private:
    Defaults store_;
    PreferencePage pane_ = PreferencePage::appearance;
    SessionFlags session_;
};

} // namespace parvane
