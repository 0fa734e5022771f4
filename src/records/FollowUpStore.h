#pragma once

#include "records/FollowUpTurn.h"
#include "records/RecordError.h"

#include <QList>
#include <QString>
#include <QUuid>

namespace parvane {

/// Keeps the follow-up conversation of each saved summary, and its unsent question, as two
/// files in one folder: the summary's id in upper case followed by ".json" (a compact JSON
/// array of turns, oldest first) or ".draft" (the unsent question's UTF-8 bytes). The folder
/// is created owner-only (0700), with missing parents, when a file is first written; making a
/// store, loading and reading a draft touch nothing on disk. Nothing is cached: every call
/// reads or writes the files. No file is ever deleted.
///
/// Any thread may call; the calls block while they touch the disk. Appends of all stores of
/// the process are serialised by one lock, so two appends never lose each other's turn.
class FollowUpStore {
public:
    explicit FollowUpStore(QString folder) : folder_(std::move(folder)) {}

    const QString& folder() const { return folder_; }

    /// The conversation file of a summary: "<ID>.json" in the folder.
    QString conversationFile(const QUuid& summaryId) const;
    /// The unsent-question file of a summary: "<ID>.draft" in the folder.
    QString draftFile(const QUuid& summaryId) const;

    /// The stored turns, oldest first; none when there is no file. A file that cannot be read
    /// or does not hold a list of turns fails as a whole (no partial list).
    RecordResult<QList<FollowUpTurn>> load(const QUuid& summaryId) const;
    /// Adds `turn` at the end unless a turn with its id is already stored, rewrites the file
    /// atomically (also when nothing was added) and gives the list as written. The new turn
    /// keeps only the citations that read back; the stored turns are written back as the file
    /// held them. A conversation file that cannot be read or decoded fails the append and
    /// stays on disk as it was.
    RecordResult<QList<FollowUpTurn>> append(const FollowUpTurn& turn,
                                             const QUuid& summaryId) const;

    /// The saved unsent question; "" when there is no file. Bytes that are not UTF-8 fail.
    RecordResult<QString> draft(const QUuid& summaryId) const;
    /// Replaces the saved unsent question atomically; "" leaves a zero-byte file.
    RecordResult<void> saveDraft(const QString& text, const QUuid& summaryId) const;

    /// The folder's permissions when it is created.
    static constexpr unsigned folderPermissions = 0700;

private:
    RecordResult<void> prepareFolder() const;

    QString folder_;
};

} // namespace parvane
