#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace parvane {
namespace {

constexpr std::array<int, 3> handled = {SIGTERM, SIGINT, SIGHUP};

// The write end for the handler; -1 while no object listens.
volatile sig_atomic_t writeEnd = -1;
std::array<struct sigaction, handled.size()> earlier{};

// Async-signal-safe: one write, errno kept for the code it interrupted.
void handle(int) {
    const int saved = errno;
    const int fd = writeEnd;
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::drain);
    struct sigaction action {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on, so no other code sees EINTR because of this.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &action, &earlier[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_)
        return;
    for (size_t i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &earlier[i], nullptr);
    writeEnd = -1;
    delete notifier_;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::drain() {
    char bytes[64];
    bool came = false;
    while (::read(pipe_[0], bytes, sizeof bytes) > 0)
        came = true;
    if (came)
        emit requested();
}

} // namespace parvane
