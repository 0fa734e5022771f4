#include "account/ArchiveLessons.h"

#include "account/ArchiveDocument.h"
#include "platform/DataFile.h"
#include "records/Lesson.h"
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

Journals Journals::of(const QString& base) {
    Journals found;
    const auto names =
        RecordFiles::list(base + QLatin1Char('/') + ArchiveDocument::captionsFolder());
    if (!names)
        return found;
    const QSet<QString> files(names->cbegin(), names->cend());
    for (const QString& name : names.value()) {
        if (const std::optional<QUuid> id = LessonJournal::lessonOf(name)) {
            found.lessons.insert(*id);
            found.unnamed |= !files.contains(Lesson::fileName(*id));
        }
    }
    return found;
}

ArchiveResult<void> withJournal(const Journals& journals, const QString& base,
                                const QString& relative, QByteArray& bytes) {
    if (journals.lessons.isEmpty() || !isLessonFile(relative))
        return {};
    // A file named after a lesson without a journal is taken as it is, undecoded, unless some
    // journal's lesson lies in a file of another name.
    const QString name = relative.section(QLatin1Char('/'), -1);
    const QUuid named = QUuid::fromString(name.left(name.size() - 5));
    const bool journaled =
        !named.isNull() && name == Lesson::fileName(named) && journals.lessons.contains(named);
    if (!journaled && !journals.unnamed)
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
