#include "app/MainWindowPreferences.h"

#include "display/views/DesktopCaptionPanel.h"
#include "workspace/AccountWorkspace.h"

namespace parvane::MainWindowPreferences {
namespace {

bool readBool(const QString& key, bool fallback) {
    const Defaults defaults = store();
    return defaults.contains(key) ? defaults.boolean(key) : fallback;
}

double readReal(const QString& key, double fallback) {
    const Defaults defaults = store();
    return defaults.contains(key) ? defaults.real(key) : fallback;
}

qint64 readInteger(const QString& key, qint64 fallback) {
    const Defaults defaults = store();
    return defaults.contains(key) ? defaults.integer(key) : fallback;
}

QString readString(const QString& key, const QString& fallback) {
    return store().string(key).value_or(fallback);
}

} // namespace

Defaults store() {
    return AccountWorkspace::defaults();
}

bool sidebarCollapsed() {
    return readBool(sidebarCollapsedKey, false);
}

void setSidebarCollapsed(bool collapsed) {
    store().setBoolean(sidebarCollapsedKey, collapsed);
}

TranscriptLayout transcriptLayout() {
    return storedTranscriptLayout(store());
}

TranscriptLanguage transcriptLanguage() {
    return storedTranscriptLanguage(store());
}

AccentChoice accentChoice() {
    return accentChoiceFromRaw(readString(accentChoiceKey, QString())).value_or(AccentChoice::mono);
}

QString sourceCode() {
    return readString(sourceCodeKey, QStringLiteral("en"));
}

QString targetCode() {
    return readString(targetCodeKey, QStringLiteral("zh"));
}

bool captureMicrophone() {
    return readBool(captureMicrophoneKey, true);
}

bool captureSystemAudio() {
    return readBool(captureSystemAudioKey, true);
}

QString captureMicrophoneUID() {
    return readString(captureMicrophoneUIDKey, QString());
}

InterfaceLanguage interfaceLanguage() {
    return interfaceLanguageFromRaw(readString(interfaceLanguageKey, QString()))
        .value_or(InterfaceLanguage::simplified);
}

QString savedLocalSource() {
    return readString(savedLocalSourceKey, QStringLiteral("en-GB"));
}

QString savedLocalTarget() {
    return readString(savedLocalTargetKey, QStringLiteral("zh-Hans-CN"));
}

QString translationEngine() {
    return readString(translationEngineKey, QStringLiteral("professional"));
}

CaptionTheme theme() {
    return storedCaptionTheme(store());
}

double sidebarOpacity() {
    return readReal(sidebarOpacityKey, 0.9);
}

CaptionTypeface typeface() {
    return storedCaptionTypeface(store());
}

double desktopWidth() {
    return readReal(DesktopCaptionPanel::widthPreference, DesktopCaptionPanel::defaultWidth);
}

double desktopHeight() {
    return readReal(DesktopCaptionPanel::heightPreference, DesktopCaptionPanel::defaultHeight);
}

double desktopFontSize() {
    return readReal(desktopFontSizeKey, 20);
}

qint64 desktopCaptionCount() {
    return readInteger(desktopCaptionCountKey, 3);
}

double desktopOpacity() {
    return readReal(desktopOpacityKey, 0.35);
}

bool desktopGlass() {
    return readBool(desktopGlassKey, true);
}

QString keywordText() {
    return readString(keywordTextKey, QString());
}

bool highlightKeywords() {
    return readBool(highlightKeywordsKey, true);
}

bool autoFollow() {
    return readBool(autoFollowKey, true);
}

double captionSize() {
    return readReal(captionSizeKey, 20);
}

bool keepHistory() {
    return readBool(keepHistoryKey, true);
}

QByteArray timetableData() {
    return store().data(timetableDataKey).value_or(QByteArray());
}

QString sourceKey(const QString& engine) {
    return engine + QStringLiteral("SourceCode");
}

QString targetKey(const QString& engine) {
    return engine + QStringLiteral("TargetCode");
}

} // namespace parvane::MainWindowPreferences
