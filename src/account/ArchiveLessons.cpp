#include "account/ArchiveLessons.h"

#include "account/ArchiveDocument.h"
#include "platform/DataFile.h"
#include "records/LessonJournal.h"
#include "records/RecordFiles.h"

#include <cerrno>

namespace parvane::ArchiveLessons {
namespace {

// The system's error number for a file that could not be read.
int readErrorOf(const QString& path) {
    const auto again =
        DataFile::read(path, RecordFiles::maximumRecordSize, DataFile::Links::refuse);
    return again ? EIO : again.error().error;
}

// Whether an archive path names a lesson file of the records folder itself.
bool isLessonFile(const QString& relative) {
    const QString prefix = ArchiveDocument::captionsFolder() + QLatin1Char('/');
    return relative.startsWith(prefix) && relative.endsWith(QLatin1String(".json")) &&
           relative.indexOf(QLatin1Char('/'), prefix.size()) < 0;
}

} // namespace

ArchiveResult<void> withJournal(const QString& base, const QString& relative, QByteArray& bytes) {
    if (!isLessonFile(relative))
        return {};
    const QString records = base + QLatin1Char('/') + ArchiveDocument::captionsFolder();
    auto joined = LessonJournal::joined(records, bytes);
    if (!joined)
        return ArchiveError::fileSystem(ArchiveError::Operation::read, joined.error().path(),
                                        readErrorOf(joined.error().path()));
    if (*joined)
        bytes = std::move(**joined);
    return {};
}

} // namespace parvane::ArchiveLessons
