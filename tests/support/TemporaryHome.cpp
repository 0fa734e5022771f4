/*
 * Saves the home variables and the active account, redirects the process to a fresh folder, and
 * puts everything back on destruction. Homes nest: an inner one saves the outer one's values, so
 * they have to end in reverse order of creation. Preference suites are dropped last both times,
 * once variables and account are settled, so that suites loaded afterwards come from the home then
 * in force.
 */
#include "support/TemporaryHome.h"

#include "platform/Defaults.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace parvane::support {

namespace {
// The names saved and restored. A variable the constructor sets has to be listed here too, or its
// value would outlive the object.
const char* const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME"};
}

// Defined ahead of the constructor and destructor, because `unique_ptr` needs the complete type in
// both.
struct TemporaryHome::Saved {
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<QString> accountId;
};

TemporaryHome::TemporaryHome() : saved_(std::make_unique<Saved>()) {
    // Without its folder (a full disk) the path is empty, and the homes would be "/home",
    // "/data" and so on: the test stops rather than write into the machine's own folders.
    if (!dir_.isValid()) {
        std::fprintf(stderr, "TemporaryHome: no temporary folder can be made (%s)\n",
                     qPrintable(dir_.errorString()));
        std::abort();
    }
    for (const char* name : variables) {
        const char* value = std::getenv(name);
        // Copied into a string, since the `setenv` calls below may invalidate the pointer. An
        // empty optional records a variable that was unset, which the destructor unsets again
        // instead of setting it to "".
        saved_->environment[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    saved_->accountId = AccountWorkspace::id();
    const QString base = dir_.path();
    QDir().mkpath(base + "/home");
    QDir().mkpath(base + "/data");
    QDir().mkpath(base + "/config");
    QDir().mkpath(base + "/cache");
    QDir().mkpath(base + "/state");
    setenv("HOME", qPrintable(base + "/home"), 1);
    setenv("XDG_DATA_HOME", qPrintable(base + "/data"), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(base + "/config"), 1);
    setenv("XDG_CACHE_HOME", qPrintable(base + "/cache"), 1);
    setenv("XDG_STATE_HOME", qPrintable(base + "/state"), 1);
    AccountWorkspace::activate(std::nullopt);
    Defaults::resetForTesting();
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : saved_->environment) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    AccountWorkspace::activate(saved_->accountId);
    Defaults::resetForTesting();
}

// Names the same subfolder as the constructor gives to XDG_DATA_HOME; the two have to change
// together.
QString TemporaryHome::dataHome() const {
    return dir_.path() + "/data";
}
QString TemporaryHome::configHome() const {
    return dir_.path() + "/config";
}

} // namespace parvane::support
