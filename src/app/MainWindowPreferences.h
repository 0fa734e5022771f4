#pragma once

#include "app/Page.h"
#include "platform/Defaults.h"
#include "workspace/DisplayOptions.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QByteArray>
#include <QString>

namespace parvane {

/// The stored preferences the main window binds (declared in Preferences), read from the
/// active account's store at every call (the standard store while no account is active), so a value
/// written anywhere — the settings panes, the live page, the desktop panel — is what the next read
/// gives. An absent value, or a text that is no raw value of its enumeration, reads as the default.
namespace MainWindowPreferences {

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

} // namespace MainWindowPreferences

} // namespace parvane
