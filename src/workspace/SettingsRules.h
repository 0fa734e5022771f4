#pragma once

#include "platform/Defaults.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QString>
#include <optional>

namespace parvane {

/// The state of the live session that decides which settings may be changed now. The main
/// window passes it in: `pending` while a professional start is under way or its session runs,
/// `localPending` while an on-device start is being prepared, `busy` while a session runs and
/// `paused` while it is paused.
struct SessionFlags {
    bool pending = false;
    bool localPending = false;
    bool busy = false;
    bool paused = false;
    bool operator==(const SessionFlags&) const = default;
};

/// The range a settings slider offers, its step, and whether its value reads as a percentage.
struct SliderRange {
    double lower;
    double upper;
    double step;
    bool percent;
};

/// The rules of the settings page that hold without any widget: which control is disabled
/// over the session state, the range of every slider, how a stored value of the wrong type or
/// out of range is shown, and the layout numbers that depend on the interface language.
namespace SettingsRules {

// Disabling rules: true while the control may be used.
/// "保存已确认的字幕": disabled while a professional start or session is pending.
bool storageToggleEnabled(const SessionFlags& session);
/// The interface-language picker: disabled while pending, busy or an on-device start.
bool interfaceLanguageEnabled(const SessionFlags& session);
/// The engine control: disabled while pending, busy, paused or an on-device start.
bool engineControlEnabled(const SessionFlags& session);
/// The translation-model view: with the engine exactly "local" it edits the live pair and is
/// disabled while busy, paused or an on-device start; with any other engine text it edits the
/// on-device engine's saved pair and is never disabled.
bool translationPacksEnabled(const SessionFlags& session, const QString& engine);
/// The feedback button and the update controls: disabled while busy or pending.
bool feedbackEnabled(const SessionFlags& session);
bool updatesEnabled(const SessionFlags& session);

/// The preferences the translation-model view is bound to for `engine`: the live page's
/// current pair ("sourceLanguage", "targetLanguage") when the engine is exactly "local", else
/// the on-device engine's saved pair ("localSourceCode", "localTargetCode").
TextPreference translationSource(const QString& engine);
TextPreference translationTarget(const QString& engine);

// The sliders of the panes.
inline constexpr SliderRange sidebarOpacity{0, 1, 0.01, true};
inline constexpr SliderRange captionSize{20, 52, 1, false};
inline constexpr SliderRange desktopWidth{300, 1000, 1, false};
inline constexpr SliderRange desktopHeight{110, 480, 1, false};
inline constexpr SliderRange desktopFontSize{14, 32, 1, false};
inline constexpr SliderRange desktopOpacity{0.35, 1, 0.01, true};

/// The numbers of the caption-count picker.
inline constexpr qint64 captionCounts[] = {2, 3};

// Reading a stored value as a control shows it. A value of the wrong type shows the
// preference's fallback; nothing here writes, so the stored value stays as it is until the
// user changes the control.
/// A stored integer or real; the fallback for an absent value or any other type.
double number(const Defaults& store, const Preference<double>& preference);
/// Where a slider puts `value`: the nearer end of the range when outside it, the lower end
/// when it is not a finite number.
double shown(double value, const SliderRange& range);
/// A stored boolean (or the integers 0 and 1); the fallback otherwise.
bool flag(const Defaults& store, const Preference<bool>& preference);
/// A stored text; the fallback otherwise (empty for a preference without one).
QString text(const Defaults& store, const TextPreference& preference);
/// The stored integer (or a whole real); the fallback for an absent value or another type.
qint64 integer(const Defaults& store, const Preference<qint64>& preference);
/// The option of the caption-count picker that the stored count marks: none for a count
/// other than 2 and 3.
std::optional<qint64> captionCountOption(const Defaults& store);

/// The width of the pane column: 142 points in English, 116 in Chinese.
int paneColumnWidth(InterfaceLanguage language);

} // namespace SettingsRules

} // namespace parvane
