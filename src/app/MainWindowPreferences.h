#pragma once

#include "app/Page.h"
#include "platform/Defaults.h"
#include "workspace/DisplayOptions.h"
#include "workspace/InterfaceText.h"

#include <QByteArray>
#include <QString>

namespace parvane {

/// The stored preferences the main window binds, read from the active account's store at
/// every call (the standard store while no account is active), so a value written anywhere —
/// the settings panes, the live page, the desktop panel — is what the next read gives. An
/// absent value, or a text that is no raw value of its enumeration, reads as the default.
namespace MainWindowPreferences {

// Keys. The per-engine language pair is kept under the engine's text followed by
// "SourceCode" / "TargetCode" (see pairKeys).
inline const QString sidebarCollapsedKey = QStringLiteral("sidebarCollapsed");
inline const QString accentChoiceKey = QStringLiteral("parvaneAccentChoice");
inline const QString sourceCodeKey = QStringLiteral("sourceLanguage");
inline const QString targetCodeKey = QStringLiteral("targetLanguage");
inline const QString captureMicrophoneKey = QStringLiteral("captureMicrophone");
inline const QString captureSystemAudioKey = QStringLiteral("captureSystemAudioV22");
inline const QString captureMicrophoneUIDKey = QStringLiteral("captureMicrophoneUID");
inline const QString interfaceLanguageKey = QStringLiteral("parvaneInterfaceLanguage");
inline const QString savedLocalSourceKey = QStringLiteral("localSourceCode");
inline const QString savedLocalTargetKey = QStringLiteral("localTargetCode");
inline const QString translationEngineKey = QStringLiteral("translationEngine");
inline const QString themeKey = QStringLiteral("captionTheme");
inline const QString sidebarOpacityKey = QStringLiteral("sidebarOpacity");
inline const QString typefaceKey = QStringLiteral("captionTypeface");
inline const QString desktopFontSizeKey = QStringLiteral("desktopFontSize");
inline const QString desktopCaptionCountKey = QStringLiteral("desktopCaptionCount");
inline const QString desktopOpacityKey = QStringLiteral("desktopBackgroundOpacity");
inline const QString desktopGlassKey = QStringLiteral("desktopGlass");
inline const QString keywordTextKey = QStringLiteral("keywordText");
inline const QString highlightKeywordsKey = QStringLiteral("highlightKeywords");
inline const QString autoFollowKey = QStringLiteral("autoFollow");
inline const QString captionSizeKey = QStringLiteral("captionSize");
inline const QString keepHistoryKey = QStringLiteral("keepHistory");
inline const QString timetableDataKey = QStringLiteral("weeklyTimetable");

/// The store the main window reads now: AccountWorkspace::defaults().
Defaults store();

bool sidebarCollapsed();
void setSidebarCollapsed(bool collapsed);
TranscriptLayout transcriptLayout();
TranscriptLanguage transcriptLanguage();
AccentChoice accentChoice();
QString sourceCode();
QString targetCode();
bool captureMicrophone();
bool captureSystemAudio();
QString captureMicrophoneUID();
InterfaceLanguage interfaceLanguage();
QString savedLocalSource();
QString savedLocalTarget();
/// "professional" or "local".
QString translationEngine();
CaptionTheme theme();
double sidebarOpacity();
CaptionTypeface typeface();
double desktopWidth();
double desktopHeight();
double desktopFontSize();
qint64 desktopCaptionCount();
double desktopOpacity();
bool desktopGlass();
QString keywordText();
bool highlightKeywords();
bool autoFollow();
double captionSize();
bool keepHistory();
QByteArray timetableData();

/// The keys under which `engine` keeps its last pair: engine + "SourceCode", + "TargetCode".
QString sourceKey(const QString& engine);
QString targetKey(const QString& engine);

} // namespace MainWindowPreferences

} // namespace parvane
