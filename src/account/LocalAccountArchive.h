#pragma once

#include "account/ArchiveDocument.h"
#include "account/ArchiveError.h"
#include "platform/Defaults.h"

#include <QString>
#include <functional>

namespace parvane {

/// The file operations an import performs on the account's folders, one member per step that
/// can fail; the product uses the real ones, and a test replaces one to fail it.
struct ArchiveDisk {
    std::function<ArchiveResult<void>(const QString& from, const QString& to)> copyTree;
    std::function<ArchiveResult<void>(const QString& path, const QByteArray& bytes)> writeFile;
    std::function<ArchiveResult<void>(const QString& from, const QString& to)> rename;
    std::function<ArchiveResult<bool>(const QString& folder)> caseSensitive;
    /// Creates a new file holding `bytes`; fails when anything is already at `path`.
    std::function<ArchiveResult<void>(const QString& path, const QByteArray& bytes)> createFile;
    /// Replaces the archived keys of `store` with `values`; false when a write failed.
    std::function<bool(Defaults& store, const QVariantMap& values)> replacePreferences;

    /// The real file system.
    static ArchiveDisk real();
};

/// The signed-in account's local workspace in and out of the system as one archive file (see
/// `ArchiveDocument`), and the one-time claim of the data kept before accounts existed. The
/// archive carries the files under "字幕记录" and "单词本" that `ArchiveDocument::validPath`
/// accepts and the per-account preferences of `Preferences::archivedKeys()` with their stored
/// types. Every operation is synchronous; the data transfer sheet calls them on the main
/// thread, never while a live interpretation runs.
namespace LocalAccountArchive {

/// The files of a folder that belong in an archive, each checked: a ".json" must be JSON and
/// a ".draft" UTF-8. Links and hidden names are passed over, never followed. Fails with the
/// archive's rejection past 20,000 files or 99,999,999 bytes.
ArchiveResult<QList<ArchiveDocument::Entry>> entries(const QString& folder);

/// The binary property list of the archived keys that `store` holds, values as stored.
ArchiveResult<QByteArray> preferenceData(const Defaults& store);

/// Writes the active account's archive to `path` atomically, owner-only (0600). Nothing is
/// written when any file fails its check or a limit is passed.
ArchiveResult<void> exportFile(const QString& path);

/// Writes the archive of `folder` and `store` to `path` (export and the legacy claim).
ArchiveResult<void> writeArchive(const QString& folder, const Defaults& store, const QString& path);

/// Merges the archive at `path` into the active account's folder and replaces its archived
/// preferences with the archive's. All or nothing: the whole archive is checked first (paths,
/// sizes, checksums, lesson records, preference keys, types and ranges); the merged folder is
/// built beside the account folder; the old folder is renamed aside into "Parvane/Backups"
/// (with "preferences.plist") and put back if moving the new one in or writing the
/// preferences fails. Before the old folder moves, a plan beside the merged folder records
/// what `recoverImports` needs should the process be killed before the import ends. Fails
/// while another process imports.
ArchiveResult<void> importFile(const QString& path, const ArchiveDisk& disk = ArchiveDisk::real());

/// Ends what a killed import left, from what is on disk: an import of the active account that
/// had written its plan is finished (the merged folder in, the archive's preferences written),
/// or put back with the old folder and values where finishing fails or it was being undone;
/// working folders without a plan are removed. Plans of other accounts wait for their
/// account. Does nothing while another process imports. Called as an account's workspace is
/// opened, before anything reads its folder.
void recoverImports(const ArchiveDisk& disk = ArchiveDisk::real());

/// The folder of the data kept before accounts existed: Application Support + "岚笺".
QString legacyFolder();
/// "Parvane/legacy-claimed.json" under Application Support: present once one account has
/// claimed the legacy data on this computer.
QString claimMarker();
/// No marker, and something at the legacy folder's "字幕记录".
bool canClaimLegacy();
/// Copies the legacy folder's records and the standard store's preferences into the active
/// account through an ordinary import, leaving the legacy data as it is. One step: the marker
/// is created first, and a failed import removes it again, so a claim either leaves both the
/// data and the marker or changes nothing. Two claims at once cannot both succeed.
ArchiveResult<void> claimLegacy(const ArchiveDisk& disk = ArchiveDisk::real());

/// Whether `id` can name the account's folder and its backups: one plain file name.
bool usableAccountId(const QString& id);

} // namespace LocalAccountArchive

} // namespace parvane
