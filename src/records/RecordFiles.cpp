#include "records/RecordFiles.h"

#include "platform/AtomicFile.h"
#include "platform/DataFile.h"
#include "workspace/SystemReason.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane::RecordFiles {
namespace {

QString systemReason(int error) {
    return SystemReason::of(error);
}

// A file's failure text, worded where it is a common reason; empty for a file that is not a
// regular file (a pipe, a device) or too large, which the record error words alone.
QString reasonOf(const DataFile::Failure& failure) {
    return failure.reason().isEmpty() ? QString() : systemReason(failure.error);
}

} // namespace

RecordResult<QByteArray> read(const QString& path, qint64 maximumSize) {
    // A link in the record's own place is not followed: records are written only as regular
    // files, so a link there was put by someone else, and what it points to is not ours.
    Result<QByteArray, DataFile::Failure> bytes =
        DataFile::read(path, maximumSize, DataFile::Links::refuse);
    if (!bytes) {
        if (bytes.error().missing())
            return RecordError::noSuchFile(path);
        return RecordError::readFailed(path, reasonOf(bytes.error()));
    }
    return std::move(bytes).value();
}

RecordResult<void> writeAtomically(const QString& path, const QByteArray& bytes) {
    // Owner-only: every record is the account's own data. A link, a pipe or anything else
    // that is not a regular file in the record's place is refused, never written through.
    const auto written = AtomicFile::save(path, bytes, AtomicFile::ownerOnly);
    if (!written)
        return RecordError::writeFailed(path, reasonOf(written.error()));
    return {};
}

RecordResult<void> makeFolder(const QString& path, std::optional<mode_t> permissions) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0) {
        // Missing parents are made first, with the folder's own permissions when it has some
        // (an account folder made on the way to its records is as private as they are).
        const QString parent = QFileInfo(path).path();
        if (parent != path && !QFileInfo(parent).isDir())
            if (const auto made = makeFolder(parent, permissions); !made)
                return made;
        if (::mkdir(encoded.constData(), permissions ? *permissions : 0777) != 0 && errno != EEXIST)
            return RecordError::folderFailed(path, systemReason(errno));
    } else if (!S_ISDIR(info.st_mode)) {
        return RecordError::folderFailed(path, systemReason(ENOTDIR));
    }
    // The mode is set only when it differs: a folder that already has it may be read-only,
    // immutable or another user's, where setting it fails although nothing needs to change.
    if (permissions) {
        if (::stat(encoded.constData(), &info) != 0)
            return RecordError::folderFailed(path, systemReason(errno));
        if ((info.st_mode & 07777) != *permissions &&
            ::chmod(encoded.constData(), *permissions) != 0)
            return RecordError::folderFailed(path, systemReason(errno));
    }
    return {};
}

RecordResult<QStringList> list(const QString& path) {
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder)
        return RecordError::listFailed(path, systemReason(errno));
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        return RecordError::listFailed(path, systemReason(error));
    return names;
}

void removeStaleSaves(const QString& folder, qint64 minimumAge) {
    // The name the writer gives its temporary file (see `AtomicFile`): the target's name, a
    // dot and six random letters or digits; the targets are lessons, summaries, conversations
    // and drafts, and the lesson index.
    static const QRegularExpression temporary(
        QStringLiteral("^.+\\.(json|draft|index)\\.[A-Za-z0-9]{6}$"));
    const auto names = list(folder);
    if (!names)
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString& name : names.value()) {
        if (!temporary.match(name).hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            now - qint64(info.st_mtime) < minimumAge)
            continue;
        ::unlink(QFile::encodeName(path).constData());
    }
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isFolder(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

QString resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

bool pathLess(const QString& a, const QString& b) {
    const auto scalarsA = a.toUcs4();
    const auto scalarsB = b.toUcs4();
    return std::lexicographical_compare(scalarsA.begin(), scalarsA.end(), scalarsB.begin(),
                                        scalarsB.end());
}

} // namespace parvane::RecordFiles
