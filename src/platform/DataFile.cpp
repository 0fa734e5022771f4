/*
 * Reads a file whole within a size limit, and tells whether a path holds a regular file. The read
 * opens first, then judges the open descriptor and reads from it, so the file checked is the file
 * read even if the path is replaced in between.
 */
#include "platform/DataFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane::DataFile {
namespace {

// Closes the descriptor when the read ends, whichever way.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// ENOTDIR means that a part of the path before the file's name is not a folder.
bool Failure::missing() const {
    return error == ENOENT || error == ENOTDIR;
}

QString Failure::reason() const {
    if (error == ENOTSUP || error == EFBIG)
        return {};
    return QString::fromLocal8Bit(std::strerror(error));
}

Result<QByteArray, Failure> read(const QString& path, qint64 maximumSize, Links links) {
    const QByteArray name = QFile::encodeName(path);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    Descriptor file{::open(name.constData(), flags)};
    if (file.fd < 0)
        return Failure{errno};
    struct stat info {};
    // On failure errno is copied into the result before the descriptor's destructor calls close,
    // which could change it.
    if (::fstat(file.fd, &info) != 0)
        return Failure{errno};
    if (S_ISDIR(info.st_mode))
        return Failure{EISDIR};
    if (!S_ISREG(info.st_mode))
        return Failure{ENOTSUP};
    if (info.st_size > maximumSize)
        return Failure{EFBIG};
    // Read to the end, but never past the limit: the file may grow while it is read.
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qint64 filled = 0;
    while (true) {
        // A full buffer grows by up to 65536 bytes, capped at one past the limit so that an excess
        // shows. With 100 bytes and a limit of 1000 it grows to 1001, the next read returns 0 and
        // the result is cut back to 100.
        if (filled == bytes.size()) {
            if (filled > maximumSize)
                return Failure{EFBIG};
            bytes.resize(qsizetype(std::min<qint64>(maximumSize + 1, filled + 65536)));
        }
        const ssize_t got = ::read(file.fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return Failure{errno};
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maximumSize)
        return Failure{EFBIG};
    bytes.truncate(qsizetype(filled));
    return bytes;
}

bool isRegularFile(const QString& path, Links links) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // lstat describes the link itself, so a refused link gives false.
    const int found =
        links == Links::refuse ? ::lstat(name.constData(), &info) : ::stat(name.constData(), &info);
    return found == 0 && S_ISREG(info.st_mode);
}

} // namespace parvane::DataFile
