/*
 * Opens a journal file, takes an exclusive `flock` on it without ever sleeping in the lock call,
 * and hands back a movable claim that owns the descriptor. `take` polls for the lock until its
 * deadline, then compares the file it locked with the one the path names now, and opens the name
 * again when they differ. From then on the open descriptor is the lock. Moving from a claim,
 * `release` and `remove` leave -1 behind, so the destructor closes a descriptor at most once.
 */
#include "records/JournalClaim.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace parvane {
namespace {

// Whether `path` names the very file open on `descriptor` (not removed, not replaced).
bool stillNamed(int descriptor, const QByteArray& path) {
    struct stat open {};
    struct stat named {};
    // `lstat` looks at the name itself, so a link put in the journal's place counts as another
    // file.
    if (::fstat(descriptor, &open) != 0 || ::lstat(path.constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

JournalClaim::JournalClaim(JournalClaim&& other) noexcept
    : outcome_(other.outcome_), error_(other.error_),
      descriptor_(std::exchange(other.descriptor_, -1)) {}

JournalClaim& JournalClaim::operator=(JournalClaim&& other) noexcept {
    if (this != &other) {
        // The claim assigned to may hold a lock of its own, which would stay held if its
        // descriptor were just overwritten.
        if (descriptor_ >= 0)
            ::close(descriptor_);
        outcome_ = other.outcome_;
        error_ = other.error_;
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

JournalClaim::~JournalClaim() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

JournalClaim JournalClaim::take(const QString& path, Access access,
                                std::chrono::milliseconds patience) {
    const QByteArray name = QFile::encodeName(path);
    const QDeadlineTimer deadline(patience);
    const bool create = access == Access::create;
    JournalClaim claim;
    const auto fail = [&](Outcome outcome, int error) {
        claim.outcome_ = outcome;
        claim.error_ = error;
        return std::move(claim);
    };
    // An owner may remove the journal between this open and the lock; the name is opened again
    // then, a bounded number of times (each round means another writer finished a journal).
    for (int round = 0; round < 64; ++round) {
        // A lock needs no right to write: a load takes it on a read-only disk too.
        const int flags = (access == Access::join ? O_RDONLY : O_RDWR | O_APPEND) |
                          (create ? O_CREAT : 0) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        // O_CLOEXEC matters for the lock too: a program started from here would otherwise inherit
        // the descriptor and keep the lock after this process closed it.
        const int descriptor = ::open(name.constData(), flags, 0600);
        if (descriptor < 0) {
            if (errno == ENOENT && !create)
                return fail(Outcome::missing, 0);
            return fail(Outcome::failed, errno);
        }
        struct stat info {};
        const int kind = ::fstat(descriptor, &info) != 0 ? errno
                         : S_ISREG(info.st_mode)         ? 0
                                                         : ENOTSUP;
        if (kind != 0) {
            ::close(descriptor);
            return fail(Outcome::failed, kind);
        }
        for (;;) {
            if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                // Kept before `close`, which may set errno itself.
                const int error = errno;
                ::close(descriptor);
                return fail(Outcome::failed, error);
            }
            // Tested after an attempt, so a patience of zero still tries the lock once. All rounds
            // share the one deadline.
            if (deadline.hasExpired()) {
                ::close(descriptor);
                return fail(Outcome::busy, EWOULDBLOCK);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (stillNamed(descriptor, name)) {
            claim.outcome_ = Outcome::owned;
            claim.descriptor_ = descriptor;
            return claim;
        }
        ::close(descriptor);
        struct stat named {};
        // Without `create`, a name that is gone ends the search; a name that leads to a new file
        // is opened in the next round.
        if (!create && ::lstat(name.constData(), &named) != 0 && errno == ENOENT)
            return fail(Outcome::missing, 0);
    }
    return fail(Outcome::busy, EWOULDBLOCK);
}

int JournalClaim::release() {
    // The outcome stays `owned` afterwards; only the descriptor shows that the file was handed
    // over.
    return std::exchange(descriptor_, -1);
}

void JournalClaim::remove(const QString& path) {
    if (descriptor_ < 0)
        return;
    ::unlink(QFile::encodeName(path).constData());
    ::close(std::exchange(descriptor_, -1));
}

} // namespace parvane
