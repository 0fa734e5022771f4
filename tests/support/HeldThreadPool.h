#pragma once

#include <QSemaphore>
#include <QThreadPool>

namespace parvane::support {

/// Keeps every thread of the global pool busy until `release()` (or the end of the scope), so
/// that work started on it meanwhile (a dictionary lookup) is certainly still pending: a test
/// can then act while it waits, without racing a fast answer.
class HeldThreadPool {
public:
    HeldThreadPool() {
        QThreadPool* pool = QThreadPool::globalInstance();
        held_ = pool->maxThreadCount();
        for (int i = 0; i < held_; ++i)
            pool->start([this] {
                running_.release();
                gate_.acquire();
                done_.release();
            });
        running_.acquire(held_);
    }
    ~HeldThreadPool() { release(); }
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;

    /// Lets the pool go on, once every held thread has left this object.
    void release() {
        gate_.release(held_);
        done_.acquire(held_);
        held_ = 0;
    }

private:
    QSemaphore running_;
    QSemaphore gate_;
    QSemaphore done_;
    int held_ = 0;
};

} // namespace parvane::support
