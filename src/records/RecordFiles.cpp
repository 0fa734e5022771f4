#include "records/RecordFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace parvane::RecordFiles {
namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

RecordResult<QByteArray> read(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return RecordError::noSuchFile(path);
        return RecordError::readFailed(path, systemReason(error));
    }
    if (S_ISDIR(info.st_mode))
        return RecordError::readFailed(path, systemReason(EISDIR));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return RecordError::readFailed(path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return RecordError::readFailed(path, file.errorString());
    return bytes;
}

RecordResult<void> writeAtomically(const QString& path, const QByteArray& bytes) {
    if (QFileInfo(path).isDir())
        return RecordError::writeFailed(path, systemReason(EISDIR));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return RecordError::writeFailed(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return RecordError::writeFailed(path, reason);
    }
    if (!file.commit())
        return RecordError::writeFailed(path, file.errorString());
    return {};
}

RecordResult<void> makeFolder(const QString& path, std::optional<mode_t> permissions) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0) {
        if (!QDir().mkpath(path)) {
            // mkpath gives no reason; find it by trying the last step ourselves.
            const int error = ::mkdir(encoded.constData(), 0777) == 0 ? 0 : errno;
            if (error != 0)
                return RecordError::folderFailed(path, systemReason(error));
        }
    } else if (!S_ISDIR(info.st_mode)) {
        return RecordError::folderFailed(path, systemReason(ENOTDIR));
    }
    if (permissions && ::chmod(encoded.constData(), *permissions) != 0)
        return RecordError::folderFailed(path, systemReason(errno));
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

} // namespace parvane::RecordFiles
