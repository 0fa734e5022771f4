#include "workspace/AccountWorkspace.h"

#include <QStandardPaths>
#include <mutex>

namespace parvane::AccountWorkspace {
namespace {

std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

std::optional<QString>& activeId() {
    static std::optional<QString> value;
    return value;
}

bool usableFolderName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

QString applicationSupport() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

std::optional<QString> id() {
    std::lock_guard guard(lock());
    return activeId();
}

void activate(const std::optional<QString>& accountId) {
    std::lock_guard guard(lock());
    activeId() = accountId;
}

QString root() {
    const QString base = applicationSupport();
    const std::optional<QString> current = id();
    if (current && usableFolderName(*current))
        return base + QStringLiteral("/Parvane/Accounts/") + *current;
    return base + QStringLiteral("/Parvane/Unauthenticated");
}

Defaults defaults() {
    const std::optional<QString> current = id();
    if (current) {
        if (auto store = Defaults::suite(QStringLiteral("Parvane.account.") + *current))
            return *store;
    }
    return Defaults::standard();
}

const QStringList& preferenceKeys() {
    static const QStringList keys = {
        QStringLiteral("translationEngine"),
        QStringLiteral("localSourceCode"),
        QStringLiteral("localTargetCode"),
        QStringLiteral("professionalSourceCode"),
        QStringLiteral("professionalTargetCode"),
        QStringLiteral("sourceLanguage"),
        QStringLiteral("targetLanguage"),
        QStringLiteral("captionDefaultsVersion"),
        QStringLiteral("sidebarCollapsed"),
        QStringLiteral("transcriptLayout"),
        QStringLiteral("transcriptLanguage"),
        QStringLiteral("parvaneAccentChoice"),
        QStringLiteral("captureMicrophone"),
        QStringLiteral("captureSystemAudioV22"),
        QStringLiteral("captureMicrophoneUID"),
        QStringLiteral("parvaneInterfaceLanguage"),
        QStringLiteral("captionTheme"),
        QStringLiteral("sidebarOpacity"),
        QStringLiteral("captionTypeface"),
        QStringLiteral("desktopCompactWidth"),
        QStringLiteral("desktopCompactHeight"),
        QStringLiteral("desktopFontSize"),
        QStringLiteral("desktopCaptionCount"),
        QStringLiteral("desktopBackgroundOpacity"),
        QStringLiteral("desktopGlass"),
        QStringLiteral("keywordText"),
        QStringLiteral("highlightKeywords"),
        QStringLiteral("autoFollow"),
        QStringLiteral("captionSize"),
        QStringLiteral("keepHistory"),
        QStringLiteral("weeklyTimetable"),
        QStringLiteral("wordMask"),
        QStringLiteral("voice.en-GB"),
        QStringLiteral("voice.en-US"),
        QStringLiteral("voice.zh-CN"),
        QStringLiteral("voice.zh-TW"),
    };
    return keys;
}

void configure(const QString& accountId) {
    activate(accountId);
    Defaults store = defaults();
    if (store.integer(QStringLiteral("desktopDefaultsVersion")) <= 64) {
        store.setReal(QStringLiteral("desktopCompactWidth"), 680);
        store.setReal(QStringLiteral("desktopCompactHeight"), 125);
        store.setReal(QStringLiteral("desktopBackgroundOpacity"), 0.35);
        store.setInteger(QStringLiteral("desktopDefaultsVersion"), 65);
    }
    if (store.integer(QStringLiteral("captionDefaultsVersion")) <= 30) {
        store.setReal(QStringLiteral("captionSize"), 20);
        store.setInteger(QStringLiteral("desktopCaptionCount"), 3);
        store.setInteger(QStringLiteral("captionDefaultsVersion"), 31);
    }
}

} // namespace parvane::AccountWorkspace
