#include "support/NonRegularFiles.h"

#include <fcntl.h>

namespace parvane::support {

PipeWatch::PipeWatch(QString path, std::chrono::seconds ceiling)
    : path_(QFile::encodeName(path)), thread_([this, ceiling] { watch(ceiling); }) {}

PipeWatch::~PipeWatch() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
}

void PipeWatch::watch(std::chrono::seconds ceiling) {
    std::unique_lock guard(lock_);
    if (stop_.wait_for(guard, ceiling, [this] { return stopping_; }))
        return;
    // Past the ceiling: every reader there now, and every later one, is let go, until the
    // watch ends. Opening for writing without blocking succeeds only while a reader is there.
    while (!stop_.wait_for(guard, std::chrono::milliseconds(50), [this] { return stopping_; })) {
        const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            stalled_ = true;
            ::close(writer);
        }
    }
}

} // namespace parvane::support
