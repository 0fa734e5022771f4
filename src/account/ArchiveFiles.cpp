/*
 * Lists, reads, writes, copies, moves and deletes files and folder trees through POSIX calls, and
 * reports a failed call as an ArchiveError with the operation, the path and the errno value. The
 * tree functions open a top folder and pass its descriptor to a recursive helper, which reaches
 * the items below by name relative to that descriptor rather than by full path. Each helper takes
 * over the descriptor of the folder it lists and closes it on every way out. The helpers examine
 * an item without following links: a walk passes over a link, a copy recreates it and a removal
 * deletes the link itself.
 */
#include "account/ArchiveFiles.h"

#include "platform/AtomicFile.h"
#include "platform/DataFile.h"

#include <QFile>
#include <QStringList>
#include <QUuid>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane::ArchiveFiles {
namespace {

using Op = ArchiveError::Operation;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The default argument is evaluated at each call, so errno must still belong to the call that
// failed. Pass the number explicitly when the fault is a finding of our own, such as EFBIG, or
// when another call has run in between.
ArchiveError failure(Op operation, const QString& path, int number = errno) {
    return ArchiveError::fileSystem(operation, path, number);
}

/// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    // Two copies would close the same number twice, and by the second time it could belong to
    // another open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Reads from an open descriptor, which stays the caller's to close. Size and type come from fstat
// on that descriptor, so they describe the very file being read and not whatever now has its name.
ArchiveResult<QByteArray> readDescriptor(int fd, const QString& path, qint64 maxSize) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failure(Op::read, path);
    if (!S_ISREG(info.st_mode))
        return failure(Op::read, path, EINVAL);
    if (info.st_size > maxSize)
        return failure(Op::read, path, EFBIG);
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    // read may return fewer bytes than asked for, so the loop goes on from the count so far. The
    // size taken above is the ceiling: bytes appended later are not read.
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return failure(Op::read, path);
        }
        if (got == 0)
            break;
        done += got;
    }
    // A file that became shorter while being read yields just the bytes that were there, without
    // the unfilled tail of the buffer.
    bytes.truncate(done);
    return bytes;
}

// Visits the regular files of one folder and recurses into its subfolders. The prefix is the path
// relative to the base, empty at the top; shown is the base path, used for error texts. The first
// failure from a visit or a subfolder ends the whole walk.
ArchiveResult<void> walkFolder(int dirfd, const QString& shown, const QString& prefix, int depth,
                               int maxComponents, const QStringList& topFolders,
                               const FileVisitor& visit) {
    DIR* dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return {}; // a folder below the base that cannot be listed is passed over
    }
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    // The stream now owns the descriptor. This is the same descriptor borrowed back for the *at
    // calls and is valid until the closer runs.
    const int fd = ::dirfd(dir);
    while (dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (name[0] == '.')
            continue; // ".", ".." and hidden files
        const QString text = QFile::decodeName(name);
        const QString relative = prefix.isEmpty() ? text : prefix + QLatin1Char('/') + text;
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(Op::inspect, shown + QLatin1Char('/') + relative);
        if (S_ISLNK(info.st_mode))
            continue;
        if (S_ISDIR(info.st_mode)) {
            // A folder met at this depth has depth + 1 components and its files at least depth +
            // 2. With a maximum of 5, a folder of 4 components (depth 3) is entered, and one of 5
            // (depth 4) is not.
            if (depth + 1 >= maxComponents)
                continue; // nothing below can be short enough
            // The name filter applies to folders directly under the base; an empty list admits
            // them all. Files lying directly in the base are still visited.
            if (depth == 0 && !topFolders.isEmpty() && !topFolders.contains(text))
                continue;
            const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            if (auto done =
                    walkFolder(child, shown, relative, depth + 1, maxComponents, topFolders, visit);
                !done)
                return done;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        const QString full = shown + QLatin1Char('/') + relative;
        // The visitor decides whether the contents are read at all. The reader borrows the
        // folder's descriptor and the name inside the directory entry, which the next readdir may
        // overwrite, so it must be called during the visit and not kept.
        const auto reader = [fd, name, full, size = qint64(info.st_size)]() {
            // Without blocking: a pipe put in the file's place after the listing must not
            // stall the export.
            const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (file < 0)
                return ArchiveResult<QByteArray>(failure(Op::read, full));
            Descriptor guard(file);
            // The file may have grown since the listing by up to 1 GiB: a listed size of 100 bytes
            // gives a limit of 1073741924.
            return readDescriptor(file, full, std::max<qint64>(size, 0) + (qint64(1) << 30));
        };
        if (auto done = visit(relative, qint64(info.st_size), reader); !done)
            return done;
    }
    return {};
}

// Null offsets make both calls use and advance the descriptors' own positions, so each round
// resumes where the last one stopped, whichever call made it. If 4096 of 5000 bytes go through
// first, 904 are left for the next round.
bool copyFile(int from, int to, qint64 size) {
    qint64 left = size;
    while (left > 0) {
        const ssize_t sent = ::copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
        // These errors mean that copy_file_range cannot serve this pair of files or this kernel,
        // for example across file systems, so sendfile moves the next piece.
        if (sent < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL)) {
            const ssize_t plain = ::sendfile(to, from, nullptr, size_t(left));
            if (plain <= 0)
                return plain == 0;
            left -= plain;
            continue;
        }
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (sent == 0)
            break;
        left -= sent;
    }
    return true;
}

// Takes over fromDir, while toDir stays the caller's, which still needs it to set the folder's
// mode afterwards. Error paths name the source item, even when creating the target failed.
ArchiveResult<void> copyInto(int fromDir, int toDir, const QString& shown) {
    DIR* dir = ::fdopendir(fromDir);
    if (!dir) {
        ::close(fromDir);
        return failure(Op::copy, shown);
    }
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    const int fd = ::dirfd(dir);
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
        const char* name = item->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        const QString path = shown + QLatin1Char('/') + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(Op::copy, path);
        if (S_ISDIR(info.st_mode)) {
            // Created with full owner access first and given the source's mode after its contents
            // are in. A source folder of mode 0500 would otherwise refuse the files to be put into
            // it.
            if (::mkdirat(toDir, name, 0700) != 0)
                return failure(Op::copy, path);
            const int source = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (source < 0)
                return failure(Op::copy, path);
            const int target =
                ::openat(toDir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The source has no guard here because copyInto is to take it over, so this early
            // return has to close it by hand.
            if (target < 0) {
                ::close(source);
                return failure(Op::copy, path);
            }
            Descriptor targetGuard(target);
            if (auto done = copyInto(source, target, path); !done)
                return done;
            ::fchmod(target, info.st_mode & 07777);
        } else if (S_ISREG(info.st_mode)) {
            // Without blocking: a pipe that took the file's place since the look above is not
            // waited on.
            const int source = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (source < 0)
                return failure(Op::copy, path);
            Descriptor sourceGuard(source);
            // The umask can remove bits at creation: 0664 under a umask of 022 starts as 0644, and
            // the later fchmod restores 0664. O_EXCL refuses a name that already exists in the
            // target.
            const int target =
                ::openat(toDir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 0777);
            if (target < 0)
                return failure(Op::copy, path);
            Descriptor targetGuard(target);
            if (!copyFile(source, target, info.st_size))
                return failure(Op::copy, path);
            ::fchmod(target, info.st_mode & 07777);
        } else if (S_ISLNK(info.st_mode)) {
            char target[PATH_MAX];
            // readlinkat adds no terminator, so one byte is held back for it. The link text is
            // copied as it stands, and a relative link is then resolved from its new place.
            const ssize_t length = ::readlinkat(fd, name, target, sizeof target - 1);
            if (length < 0)
                return failure(Op::copy, path);
            target[length] = 0;
            if (::symlinkat(target, toDir, name) != 0)
                return failure(Op::copy, path);
        }
        // Sockets, pipes and devices hold no data of the account and stay behind.
    }
    return {};
}

// Empties a folder but leaves the folder itself to the caller, which removes it once this has
// succeeded.
ArchiveResult<void> removeInside(int dirfd, const QString& shown) {
    DIR* dir = ::fdopendir(dirfd);
    if (!dir) {
        ::close(dirfd);
        return failure(Op::remove, shown);
    }
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer{dir};
    const int fd = ::dirfd(dir);
    // The names are gathered before anything is deleted, because changing a folder while readdir
    // runs over it leaves open which entries are still returned.
    QList<QByteArray> names;
    while (dirent* item = ::readdir(dir))
        if (std::strcmp(item->d_name, ".") && std::strcmp(item->d_name, ".."))
            names.append(QByteArray(item->d_name));
    for (const QByteArray& name : names) {
        const QString path = shown + QLatin1Char('/') + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(Op::remove, path);
        if (S_ISDIR(info.st_mode)) {
            const int child =
                ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return failure(Op::remove, path);
            if (auto done = removeInside(child, path); !done)
                return done;
            // The system removes only an empty folder, so this must follow the recursion.
            if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0)
                return failure(Op::remove, path);
        } else if (::unlinkat(fd, name.constData(), 0) != 0) {
            return failure(Op::remove, path);
        }
    }
    return {};
}

} // namespace

// Uses lstat, so a link is reported as a link even when its target is missing. ENOTDIR counts as
// missing too: nothing can exist below a plain file.
ArchiveResult<Type> typeOf(const QString& path) {
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Type::missing;
        return failure(Op::inspect, path);
    }
    if (S_ISLNK(info.st_mode))
        return Type::link;
    if (S_ISDIR(info.st_mode))
        return Type::folder;
    if (S_ISREG(info.st_mode))
        return Type::file;
    return Type::other;
}

ArchiveResult<void> walk(const QString& base, int maxComponents, const QStringList& topFolders,
                         const FileVisitor& visit) {
    // O_NOFOLLOW refuses a base that is itself a link; links in the folders leading to it are
    // still followed.
    const int fd =
        ::open(native(base).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failure(Op::read, base);
    return walkFolder(fd, base, QString(), 0, maxComponents, topFolders, visit);
}

ArchiveResult<QByteArray> read(const QString& path, qint64 maxSize) {
    Result<QByteArray, DataFile::Failure> bytes =
        DataFile::read(path, maxSize, DataFile::Links::refuse);
    // ENOTSUP is passed on as EINVAL, the number readDescriptor gives for something that is not a
    // regular file.
    if (!bytes)
        return failure(Op::read, path,
                       bytes.error().error == ENOTSUP ? EINVAL : bytes.error().error);
    return std::move(bytes).value();
}

// Goes up until it meets an existing folder, then creates the missing ones on the way back, each
// open to the owner alone. stat follows links, so a link to a folder counts as a folder.
ArchiveResult<void> makeFolders(const QString& path) {
    const QByteArray bytes = native(path);
    struct stat info {};
    if (::stat(bytes.constData(), &info) == 0)
        return S_ISDIR(info.st_mode)
                   ? ArchiveResult<void>()
                   : ArchiveResult<void>(failure(Op::createFolder, path, ENOTDIR));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Stops the recursion at "/a", where the slash is at 0, and at a relative name without a
    // slash, where it is -1.
    if (slash > 0)
        if (auto parent = makeFolders(path.left(slash)); !parent)
            return parent;
    // EEXIST is accepted because another process may have created the folder after the look above.
    if (::mkdir(bytes.constData(), 0700) != 0 && errno != EEXIST)
        return failure(Op::createFolder, path);
    return {};
}

ArchiveResult<void> writeAtomically(const QString& path, const QByteArray& bytes) {
    const auto written = AtomicFile::save(path, bytes, AtomicFile::ownerOnly);
    if (!written)
        return failure(Op::write, path, written.error().error);
    return {};
}

ArchiveResult<void> createExclusively(const QString& path, const QByteArray& bytes) {
    const QByteArray name = native(path);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(Op::write, path);
    const bool wrote = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // Kept at once, since close and unlink may change errno.
    const int number = errno;
    // Some file systems report a failed write only at close, so its result counts as well. O_EXCL
    // ensures that the file unlinked here is the one created above.
    if (::close(fd) != 0 || !wrote) {
        ::unlink(name.constData());
        return failure(Op::write, path, wrote ? errno : number);
    }
    return {};
}

ArchiveResult<void> copyTree(const QString& from, const QString& to) {
    struct stat info {};
    if (::lstat(native(from).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return failure(Op::copy, from, S_ISLNK(info.st_mode) ? ELOOP : errno);
    // The target must not exist yet, so a copy is never merged into an existing folder. If a later
    // step fails, what was copied so far stays for the caller to deal with.
    if (::mkdir(native(to).constData(), 0700) != 0)
        return failure(Op::copy, to);
    const int source =
        ::open(native(from).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0)
        return failure(Op::copy, from);
    const int target =
        ::open(native(to).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) {
        ::close(source);
        return failure(Op::copy, to);
    }
    Descriptor guard(target);
    auto done = copyInto(source, target, from);
    ::fchmod(target, info.st_mode & 07777);
    return done;
}

// A missing path is success, so the call can be repeated. Anything that is not a folder, a link
// included, is unlinked directly.
ArchiveResult<void> removeTree(const QString& path) {
    auto type = typeOf(path);
    if (!type)
        return type.error();
    if (*type == Type::missing)
        return {};
    const QByteArray name = native(path);
    if (*type != Type::folder) {
        if (::unlink(name.constData()) != 0)
            return failure(Op::remove, path);
        return {};
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return failure(Op::remove, path);
    if (auto done = removeInside(fd, path); !done)
        return done;
    if (::rmdir(name.constData()) != 0)
        return failure(Op::remove, path);
    return {};
}

ArchiveResult<void> rename(const QString& from, const QString& to) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    // The kernel checks and renames in one step, so an existing target gives EEXIST and is not
    // replaced.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return {};
    // Other errors are final, including EXDEV: a move between file systems is not turned into a
    // copy.
    if (errno != EINVAL && errno != ENOSYS)
        return failure(Op::move, from);
    // A file system without the no-replace flag: look first, then rename.
    struct stat info {};
    // lstat also finds a link whose target is missing, so such a link counts as an occupied name.
    if (::lstat(target.constData(), &info) == 0)
        return failure(Op::move, from, EEXIST);
    if (::rename(source.constData(), target.constData()) != 0)
        return failure(Op::move, from);
    return {};
}

// Creates a file with a lower-case name and looks it up in upper case: if ".case-probe-1a2b3c4d"
// is also found as ".CASE-PROBE-1A2B3C4D", the folder ignores case. The folder must be writable.
// The leading dot keeps the probe out of a walk.
ArchiveResult<bool> caseSensitive(const QString& folder) {
    const QString probe = folder + QStringLiteral("/.case-probe-") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
    const QByteArray name = native(probe);
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(Op::inspect, folder);
    ::close(fd);
    struct stat info {};
    const QString other =
        folder + QStringLiteral("/.CASE-PROBE-") + probe.section(QLatin1Char('-'), -1).toUpper();
    const bool found = ::lstat(native(other).constData(), &info) == 0;
    ::unlink(name.constData());
    return !found;
}

// Checks the components below the base one at a time, not the base itself. The first missing one
// ends the search, since nothing can lie beneath it.
ArchiveResult<bool> linkOnPath(const QString& base, const QString& relative) {
    QString path = base;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        path += QLatin1Char('/') + part;
        auto type = typeOf(path);
        if (!type)
            return type.error();
        if (*type == Type::link)
            return true;
        if (*type == Type::missing)
            return false;
    }
    return false;
}

// Flushes the whole file system that holds the folder, not just the folder. Nothing is reported to
// the caller, even when the folder cannot be opened.
void syncFileSystem(const QString& path) {
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

std::optional<QString> resolved(const QString& path) {
    // With a null buffer realpath allocates the result, which has to be freed here. It fails if
    // any component does not exist, and the caller then gets no value.
    char* real = ::realpath(native(path).constData(), nullptr);
    if (!real)
        return std::nullopt;
    QString result = QFile::decodeName(real);
    std::free(real);
    return result;
}

} // namespace parvane::ArchiveFiles
