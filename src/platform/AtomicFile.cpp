#include "platform/AtomicFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane {
namespace {

// Why what stands at the path may not be replaced; 0 when nothing does, or a regular file (or,
// when anything may be replaced, anything but a folder).
int refusal(const QByteArray& path, AtomicFile::Existing existing) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    if (S_ISREG(info.st_mode) || existing == AtomicFile::Existing::replace)
        return 0;
    return S_ISLNK(info.st_mode) ? ELOOP : ENOTSUP;
}

// "<path>." and six letters or digits drawn from the system's random source, so another
// program cannot guess the name and put something there first.
QByteArray temporaryName(const QByteArray& path) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = path + '.';
    for (int i = 0; i < 6; ++i)
        name += alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)];
    return name;
}

} // namespace

AtomicFile::AtomicFile(QString path, mode_t mode, Existing existing)
    : path_(std::move(path)), mode_(mode), existing_(existing) {}

AtomicFile::~AtomicFile() {
    cancel();
}

Result<void, DataFile::Failure> AtomicFile::save(const QString& path, const QByteArray& bytes,
                                                 mode_t mode, Existing existing) {
    AtomicFile file(path, mode, existing);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.failure();
    return {};
}

bool AtomicFile::open(OpenMode mode) {
    if (isOpen())
        return false; // the temporary file being written stays as it is
    if ((mode & ~(WriteOnly | Unbuffered | Truncate)) != 0 || !(mode & WriteOnly))
        return fail(EINVAL);
    failure_ = {};
    const QByteArray target = QFile::encodeName(path_);
    if (const int error = refusal(target, existing_))
        return fail(error);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = temporaryName(target);
        descriptor_ =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
        if (descriptor_ >= 0) {
            temporary_ = std::move(name);
            break;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    if (descriptor_ < 0)
        return fail(EEXIST);
    // Unbuffered: every write goes to the file at once, so the failure it meets is its own.
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 AtomicFile::readData(char*, qint64) {
    return -1;
}

qint64 AtomicFile::writeData(const char* data, qint64 size) {
    if (descriptor_ < 0)
        return -1;
    // A write may take only part of the bytes (a disk filling up does that); the next one then
    // fails with the reason.
    qint64 done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(descriptor_, data + done, size_t(size - done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            fail(wrote < 0 ? errno : ENOSPC);
            return -1;
        }
        done += wrote;
    }
    return done;
}

bool AtomicFile::commit() {
    const bool done = replaceTarget();
    if (isOpen())
        QIODevice::close();
    return done;
}

bool AtomicFile::replaceTarget() {
    if (descriptor_ < 0)
        return fail(failure_.error != 0 ? failure_.error : EBADF);
    if (::fsync(descriptor_) != 0)
        return fail(errno);
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed != 0)
        return fail(errno);
    // Checked again at the last moment: what came into the path meanwhile is still refused.
    // A rename never follows a link at its target, so even a link that comes after this check
    // is replaced, never written through.
    const QByteArray target = QFile::encodeName(path_);
    if (const int error = refusal(target, existing_))
        return fail(error);
    if (::rename(temporary_.constData(), target.constData()) != 0)
        return fail(errno);
    temporary_.clear();
    return true;
}

void AtomicFile::cancel() {
    discard();
    if (isOpen())
        QIODevice::close();
}

// The device stays open after a failed write, so the writer's own calls keep failing until it
// commits (which then fails too) or cancels.
bool AtomicFile::fail(int error) {
    failure_ = DataFile::Failure{error};
    setErrorString(failure_.reason());
    discard();
    return false;
}

void AtomicFile::discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.isEmpty()) {
        ::unlink(temporary_.constData());
        temporary_.clear();
    }
}

} // namespace parvane
