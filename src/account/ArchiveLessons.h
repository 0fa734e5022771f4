#pragma once

#include "account/ArchiveError.h"

#include <QByteArray>
#include <QString>

/// The lessons an account archive carries, as they stand with their caption journals.
namespace parvane::ArchiveLessons {

/// For the file at `relative` (an archive path) of the account folder `base`: when it is a
/// lesson file of the records folder whose lesson has a caption journal, replaces `bytes` by
/// the lesson with the journal's captions applied (a lesson being recorded, or left by a
/// process that ended, has captions its file does not hold yet); any other file's bytes stand.
/// A journal that cannot be read is the error, naming it.
ArchiveResult<void> withJournal(const QString& base, const QString& relative, QByteArray& bytes);

} // namespace parvane::ArchiveLessons
