#pragma once

#include "account/LocalAccountArchive.h"
#include "platform/Defaults.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace parvane {

/// What an import writes beside its working folder ("<working folder>.plan") before it moves
/// the account folder aside: enough to finish the import, or to undo it, from what is on disk
/// when the process was killed between its steps.
struct ImportPlan {
    QString account;
    QString backup; ///< the backup's folder name under "Parvane/Backups"
    bool hadFolder = false;
    QByteArray preferences; ///< the archive's preference snapshot, as archived
    QByteArray snapshot;    ///< the archived keys' values before the import
    bool undo = false;      ///< the import failed and is being put back

    QByteArray encode() const;
    /// None when a field is missing or cannot be what an import wrote.
    static std::optional<ImportPlan> decode(const QByteArray& bytes);
    /// Where the plan of the working folder `staging` lies.
    static QString path(const QString& staging) { return staging + QStringLiteral(".plan"); }
};

/// The two folder moves of an import and their reversal, each step taken from what is on disk
/// so that the same steps finish or undo an import stopped anywhere between them.
struct ImportSwap {
    QString root;    ///< the account folder
    QString staging; ///< the merged folder built beside it
    QString backup;  ///< where the old folder is kept
    bool hadFolder = false;
    const ArchiveDisk& disk;

    QString snapshotPath() const { return backup + QStringLiteral("/preferences.plist"); }
    static bool isFolder(const QString& path);
    static bool isMissing(const QString& path);

    /// Moves the old folder aside and the merged one in, then writes the archive's values;
    /// false when a step fails.
    bool forward(Defaults& store, const QVariantMap& values, const QByteArray& snapshot) const;
    /// Puts the old folder back in place (or none, when there was none) with the values it
    /// had where they are known.
    void back(Defaults& store, const std::optional<QVariantMap>& previous) const;
};

/// Held while an import runs and while interrupted ones are recovered, so that one process
/// never takes another's working folder for a stale one.
class ImportLock {
public:
    /// Locks "<parent>/.import.lock", waiting for another holder or not.
    ImportLock(const QString& parent, bool wait);
    ~ImportLock();
    ImportLock(const ImportLock&) = delete;
    ImportLock& operator=(const ImportLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace parvane
