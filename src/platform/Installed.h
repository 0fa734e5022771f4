#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace parvane {

/// One process-wide service that tests may replace: the installed object, or a default made on
/// first use. It is handed out as shared ownership, so a caller that holds what it was given
/// keeps using it safely even when another object is installed meanwhile. Any thread may call.
template <typename T> class Installed {
public:
    explicit Installed(std::function<std::shared_ptr<T>()> makeDefault)
        : makeDefault_(std::move(makeDefault)) {}

    /// The installed object, else the default (made now if this is the first use).
    std::shared_ptr<T> get() {
        std::lock_guard lock(mutex_);
        if (installed_)
            return installed_;
        if (!default_)
            default_ = makeDefault_();
        return default_;
    }

    /// Installs `object` for the whole process; nullptr restores the default.
    void install(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        installed_ = std::move(object);
    }

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<T>()> makeDefault_;
    std::shared_ptr<T> installed_;
    std::shared_ptr<T> default_;
};

} // namespace parvane
