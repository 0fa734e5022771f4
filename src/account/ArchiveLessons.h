#pragma once

#include "account/ArchiveError.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUuid>

/// The lessons an account archive carries, as they stand with their caption journals.
namespace parvane::ArchiveLessons {

/// The caption journals of an account folder's records folder, listed once for a whole
/// archive, so that a lesson file is decoded only when a journal may be its lesson's.
struct Journals {
    QSet<QUuid> lessons; ///< the lessons that have a journal
    /// Whether a journal's lesson has no file named after it (its lesson lies in a file of
    /// another name, so every lesson file of another name is looked into).
    bool unnamed = false;
    /// The journals of the account folder `base`; none where its records cannot be listed.
    static Journals of(const QString& base);
};

/// For the file at `relative` (an archive path) of the account folder `base`: when it is a
/// lesson file of the records folder whose lesson has a caption journal (one of `journals`),
/// replaces `bytes` by the lesson with the journal's captions applied (a lesson being recorded,
/// or left by a process that ended, has captions its file does not hold yet); any other
/// file's bytes stand. A journal that cannot be read is the error, naming it.
ArchiveResult<void> withJournal(const Journals& journals, const QString& base,
                                const QString& relative, QByteArray& bytes);

} // namespace parvane::ArchiveLessons
