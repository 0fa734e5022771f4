/*
 * Answers the main window's questions about stored preferences by pairing each getter with one key
 * of Preferences and reading it from whatever store() returns at that moment. Nothing is cached,
 * so after a change of account the next call already reads the other store, and two calls made
 * around the change can answer from different accounts. Only the sidebar's collapsed state is
 * written here; other code writes by passing store() to Preferences::write, as ContentView does
 * for the language pairs.
 */
#include "app/MainWindowPreferences.h"

#include "workspace/AccountWorkspace.h"

namespace parvane::MainWindowPreferences {

// Code that makes several related writes should take the result once and reuse it, as
// ContentView::engineChanged() does.
Defaults store() {
    return AccountWorkspace::defaults();
}

bool sidebarCollapsed() {
    return Preferences::read(store(), Preferences::sidebarCollapsed);
}

void setSidebarCollapsed(bool collapsed) {
    Preferences::write(store(), Preferences::sidebarCollapsed, collapsed);
}

TranscriptLayout transcriptLayout() {
    return Preferences::read(store(), Preferences::transcriptLayout);
}

TranscriptLanguage transcriptLanguage() {
    return Preferences::read(store(), Preferences::transcriptLanguage);
}

AccentChoice accentChoice() {
    return Preferences::read(store(), Preferences::accentChoice);
}

// The source of the pair in use, whichever engine is chosen. ContentView copies it to the engine's
// own key when it changes.
QString sourceCode() {
    return Preferences::read(store(), Preferences::sourceLanguage);
}

QString targetCode() {
    return Preferences::read(store(), Preferences::targetLanguage);
}

bool captureMicrophone() {
    return Preferences::read(store(), Preferences::captureMicrophone);
}

bool captureSystemAudio() {
    return Preferences::read(store(), Preferences::captureSystemAudio);
}

QString captureMicrophoneUID() {
    return Preferences::read(store(), Preferences::captureMicrophoneUID);
}

InterfaceLanguage interfaceLanguage() {
    return Preferences::read(store(), Preferences::interfaceLanguage);
}

// Has its own key, apart from sourceLanguage, so it can differ from sourceCode().
QString savedLocalSource() {
    return Preferences::read(store(), Preferences::localSourceCode);
}

QString savedLocalTarget() {
    return Preferences::read(store(), Preferences::localTargetCode);
}

QString translationEngine() {
    return Preferences::read(store(), Preferences::translationEngine);
}

CaptionTheme theme() {
    return Preferences::read(store(), Preferences::captionTheme);
}

double sidebarOpacity() {
    return Preferences::read(store(), Preferences::sidebarOpacity);
}

CaptionTypeface typeface() {
    return Preferences::read(store(), Preferences::captionTypeface);
}

// The width and height come from the keys of the compact size, despite the shorter names here.
double desktopWidth() {
    return Preferences::read(store(), Preferences::desktopCompactWidth);
}

double desktopHeight() {
    return Preferences::read(store(), Preferences::desktopCompactHeight);
}

double desktopFontSize() {
    return Preferences::read(store(), Preferences::desktopFontSize);
}

qint64 desktopCaptionCount() {
    return Preferences::read(store(), Preferences::desktopCaptionCount);
}

double desktopOpacity() {
    return Preferences::read(store(), Preferences::desktopBackgroundOpacity);
}

bool desktopGlass() {
    return Preferences::read(store(), Preferences::desktopGlass);
}

QString keywordText() {
    return Preferences::read(store(), Preferences::keywordText);
}

bool highlightKeywords() {
    return Preferences::read(store(), Preferences::highlightKeywords);
}

bool autoFollow() {
    return Preferences::read(store(), Preferences::autoFollow);
}

double captionSize() {
    return Preferences::read(store(), Preferences::captionSize);
}

bool keepHistory() {
    return Preferences::read(store(), Preferences::keepHistory);
}

// The stored bytes are handed on unparsed; reading them is up to the caller.
QByteArray timetableData() {
    return Preferences::read(store(), Preferences::weeklyTimetable);
}

} // namespace parvane::MainWindowPreferences
