/*
 * Holds one optional account id for the whole process behind a mutex and derives a folder path and
 * a preference store from it on request. root() and defaults() take a copy of the id through id()
 * and work on that copy after the lock is released, so two calls around a switch can answer for
 * different accounts. configure() switches first and then updates the store that defaults() picks.
 */
#include "workspace/AccountWorkspace.h"

#include "workspace/Preferences.h"

#include <QStandardPaths>
#include <mutex>

namespace parvane::AccountWorkspace {
namespace {

// The mutex is not recursive, so code that holds it must not call id() or activate(), which lock
// it again.
std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}

std::optional<QString>& activeId() {
    static std::optional<QString> value;
    return value;
}

// An id of ".." would lead out of the Accounts folder, and "a/b" would make two levels of it.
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

void configure(const QString& accountId) {
    activate(accountId);
    Defaults store = defaults();
    // The version is written last; a store already at 65 is skipped, which keeps sizes changed
    // since then.
    if (Preferences::read(store, Preferences::desktopDefaultsVersion) <= 64) {
        Preferences::write(store, Preferences::desktopCompactWidth, 680);
        Preferences::write(store, Preferences::desktopCompactHeight, 125);
        Preferences::write(store, Preferences::desktopBackgroundOpacity, 0.35);
        Preferences::write(store, Preferences::desktopDefaultsVersion, 65);
    }
    if (Preferences::read(store, Preferences::captionDefaultsVersion) <= 30) {
        Preferences::write(store, Preferences::captionSize, Preferences::captionSize.fallback);
        Preferences::write(store, Preferences::desktopCaptionCount,
                           Preferences::desktopCaptionCount.fallback);
        Preferences::write(store, Preferences::captionDefaultsVersion, 31);
    }
}

} // namespace parvane::AccountWorkspace
