#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace parvane::support {

/// Things an attacker or a damaged disk can put where a data file belongs.
enum class SpecialFile {
    pipe,       ///< a FIFO without a writer: opening it for reading blocks
    deviceLink, ///< a symbolic link to /dev/zero: reading it never ends
    folder,     ///< a folder of the file's name
    oversized,  ///< a regular (sparse) file one byte past the reader's limit
};

inline const SpecialFile allSpecialFiles[] = {SpecialFile::pipe, SpecialFile::deviceLink,
                                              SpecialFile::folder, SpecialFile::oversized};

inline std::string nameOf(SpecialFile kind) {
    switch (kind) {
    case SpecialFile::pipe:
        return "pipe";
    case SpecialFile::deviceLink:
        return "link to /dev/zero";
    case SpecialFile::folder:
        return "folder";
    case SpecialFile::oversized:
        return "oversized file";
    }
    return {};
}

/// Puts `kind` at `path` (its parent folder made first); `limit` is the reader's size limit.
inline bool makeSpecialFile(const QString& path, SpecialFile kind, qint64 limit) {
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SpecialFile::pipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::deviceLink:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case SpecialFile::folder:
        return QDir().mkdir(path);
    case SpecialFile::oversized: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(limit + 1);
    }
    }
    return false;
}

/// Whether something of `kind` still stands at `path`.
inline bool specialFileStands(const QString& path, SpecialFile kind) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    switch (kind) {
    case SpecialFile::pipe:
        return S_ISFIFO(info.st_mode);
    case SpecialFile::deviceLink:
        return S_ISLNK(info.st_mode);
    case SpecialFile::folder:
        return S_ISDIR(info.st_mode);
    case SpecialFile::oversized:
        return S_ISREG(info.st_mode);
    }
    return false;
}

/// Keeps a reader that waits on a pipe from hanging the test. While the watch lives, a reader
/// that has the pipe at `path` open (or waits in its open) after `ceiling` is let go: a writer
/// opens the pipe and closes it at once, so the waiting open returns and the read meets its
/// end. `stalled` then tells the test the reader waited, which is the fault the test catches;
/// a reader that refuses the pipe at once never comes near the ceiling.
class PipeWatch {
public:
    explicit PipeWatch(QString path, std::chrono::seconds ceiling = std::chrono::seconds(60));
    ~PipeWatch();
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    bool stalled() const { return stalled_; }

private:
    void watch(std::chrono::seconds ceiling);

    QByteArray path_;
    std::mutex lock_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

} // namespace parvane::support
