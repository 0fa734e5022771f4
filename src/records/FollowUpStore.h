#pragma once

#include <QString>
#include <QUuid>

namespace parvane {

/// Keeps the follow-up conversation of each saved summary, and its unsent question, as two
/// files in one folder: the summary's id in upper case followed by ".json" (the conversation)
/// or ".draft" (the unsent question). The folder is created owner-only (0700) when a file is
/// first written; making a store touches nothing on disk.
class FollowUpStore {
public:
    explicit FollowUpStore(QString folder) : folder_(std::move(folder)) {}

    const QString& folder() const { return folder_; }

    /// The conversation file of a summary: "<ID>.json" in the folder.
    QString conversationFile(const QUuid& summaryId) const;
    /// The unsent-question file of a summary: "<ID>.draft" in the folder.
    QString draftFile(const QUuid& summaryId) const;

    /// The folder's permissions when it is created.
    static constexpr unsigned folderPermissions = 0700;

private:
    QString folder_;
};

} // namespace parvane
