#pragma once

#include "platform/DataFile.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <sys/types.h>

namespace parvane {

/// One file replaced whole, the one way this program writes a file. The bytes go to a new
/// temporary file beside it, named "<file name>." and six random letters or digits, created
/// exclusively (never through a link, never a file that already exists) with the given mode
/// less the user's umask; every write reaches the file at once (a full disk fails the write
/// that meets it, with the system's reason); `commit` syncs the file to the disk and renames it
/// over the path. Until `commit` succeeds the earlier file stays as it was, and a failure, a
/// `cancel` or a destruction before it removes the temporary file.
///
/// A symbolic link, a folder, a pipe, a device or a socket where the file should be is refused
/// (ELOOP for a link, EISDIR for a folder, ENOTSUP for the others) and left where it is, so
/// nothing is ever written where a link points. A document saved where the user chose may
/// instead replace such an entry (`Existing::replace`): the new file takes the entry's place,
/// and whatever a link pointed to is left alone.
///
/// One thread at a time.
class AtomicFile : public QIODevice {
public:
    enum class Existing {
        regularFile, ///< only a regular file (or nothing) may stand at the path: data files
        replace,     ///< anything but a folder is replaced: a document saved where asked
    };

    /// Owner read and write: account data.
    static constexpr mode_t ownerOnly = 0600;
    /// Read and write for all, less the user's umask: a document the user saves.
    static constexpr mode_t document = 0666;

    AtomicFile(QString path, mode_t mode, Existing existing = Existing::regularFile);
    ~AtomicFile() override;

    /// Writes `bytes` to `path` as one `AtomicFile` does.
    static Result<void, DataFile::Failure> save(const QString& path, const QByteArray& bytes,
                                                mode_t mode,
                                                Existing existing = Existing::regularFile);

    /// Creates the temporary file; `mode` must be write-only. False on failure (see `failure`).
    bool open(OpenMode mode) override;
    /// Syncs the written file and renames it over the path; false on failure (see `failure`),
    /// which leaves the earlier file and removes the temporary one.
    bool commit();
    /// Removes the temporary file; the earlier file stays.
    void cancel();

    /// Why the last step failed.
    DataFile::Failure failure() const { return failure_; }
    const QString& path() const { return path_; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool replaceTarget();
    bool fail(int error);
    void discard();

    QString path_;
    mode_t mode_;
    Existing existing_;
    QByteArray temporary_;
    int descriptor_ = -1;
    DataFile::Failure failure_;
};

} // namespace parvane
