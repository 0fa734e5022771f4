#include "records/LessonJournal.h"

#include "platform/DataFile.h"
#include "platform/Date.h"
#include "records/CaptionPlacement.h"
#include "records/JournalClaim.h"
#include "records/LessonReader.h"
#include "records/RecordFiles.h"
#include "workspace/SystemReason.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane {
namespace {

QString pathOf(const QString& folder, const QUuid& id) {
    return folder + QLatin1Char('/') + LessonJournal::fileName(id);
}

// The length of the open file up to and including its last line break: what follows is a
// record cut short. None (with errno set) when the file is no regular file or cannot be read.
std::optional<qint64> wholeLength(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        errno = ENOTSUP;
        return std::nullopt;
    }
    qint64 end = info.st_size;
    char buffer[4096];
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - qint64(sizeof buffer));
        const ssize_t got = ::pread(descriptor, buffer, size_t(end - start), off_t(start));
        if (got < 0 && errno == EINTR)
            continue;
        if (got != end - start) {
            if (got >= 0)
                errno = EIO;
            return std::nullopt;
        }
        for (qint64 i = got - 1; i >= 0; --i)
            if (buffer[i] == '\n')
                return start + i + 1;
        end = start;
    }
    return 0;
}

} // namespace

LessonJournal::~LessonJournal() {
    sync();
    for (const Open& open : std::as_const(open_))
        if (open.descriptor >= 0)
            ::close(open.descriptor);
}

QString LessonJournal::fileName(const QUuid& id) {
    return uuidString(id) + QStringLiteral(".journal");
}

std::optional<QUuid> LessonJournal::lessonOf(const QString& fileName) {
    static const QString suffix = QStringLiteral(".journal");
    if (!fileName.endsWith(suffix))
        return std::nullopt;
    const QUuid id = QUuid::fromString(fileName.left(fileName.size() - suffix.size()));
    if (id.isNull())
        return std::nullopt;
    return id;
}

RecordResult<void> LessonJournal::append(const QString& folder, const QUuid& id,
                                         const Caption& caption) {
    Open& open = open_[id];
    open.waiting.append(caption);
    return write(folder, id, open);
}

RecordResult<void> LessonJournal::flush(const QString& folder) {
    std::optional<RecordError> first;
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (it->waiting.isEmpty())
            continue;
        if (auto written = write(folder, it.key(), *it); !written && !first)
            first = written.error();
    }
    if (first)
        return *first;
    return {};
}

RecordResult<void> LessonJournal::write(const QString& folder, const QUuid& id, Open& open) {
    const QString path = pathOf(folder, id);
    const auto failed = [&](int error) {
        if (open.descriptor >= 0) {
            // What a failed write left of its record is cut off, so the file ends after a whole
            // record; where even that fails, the next open cuts it.
            (void)::ftruncate(open.descriptor, open.length);
            ::close(open.descriptor);
            open.descriptor = -1;
        }
        return RecordError::writeFailed(path, SystemReason::of(error));
    };
    if (open.descriptor < 0) {
        // The journal is this store's only while it holds its lock: a load elsewhere (another
        // process, or a worker of this one) joins and removes only journals nobody holds.
        JournalClaim claim =
            JournalClaim::take(path, JournalClaim::Access::create, JournalClaim::writerPatience);
        if (!claim.owned())
            return RecordError::writeFailed(path, SystemReason::of(claim.error()));
        if (const int error = attach(open, claim.release()); error != 0)
            return RecordError::writeFailed(path, SystemReason::of(error));
    }
    while (!open.waiting.isEmpty()) {
        // One write of the whole record: a process killed meanwhile leaves the record whole or
        // cut short, never mixed with another.
        QByteArray record = open.waiting.first().encode();
        record.append('\n');
        qsizetype written = 0;
        while (written < record.size()) {
            const ssize_t step = ::write(open.descriptor, record.constData() + written,
                                         size_t(record.size() - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step <= 0)
                return failed(step < 0 ? errno : ENOSPC);
            written += step;
        }
        open.length += record.size();
        open.dirty = true;
        open.waiting.removeFirst();
    }
    return {};
}

int LessonJournal::attach(Open& open, int descriptor) {
    open.descriptor = descriptor;
    // A journal left by an earlier failure or an ended process may end in a record cut
    // short: the next record starts after the last whole one.
    // Until the file is known, nothing of it is cut: a failure only closes it.
    const auto unopened = [&](int error) {
        ::close(open.descriptor);
        open.descriptor = -1;
        return error;
    };
    const std::optional<qint64> length = wholeLength(open.descriptor);
    if (!length)
        return unopened(errno ? errno : EIO);
    struct stat info {};
    if (::fstat(open.descriptor, &info) != 0)
        return unopened(errno);
    // The account's own data: owner-only, also where an earlier build left it readable.
    if ((info.st_mode & 07777) != 0600 && ::fchmod(open.descriptor, 0600) != 0)
        return unopened(errno);
    if (info.st_size != *length && ::ftruncate(open.descriptor, *length) != 0)
        return unopened(errno);
    open.length = *length;
    return 0;
}

RecordResult<JournalClaim::Outcome> LessonJournal::claim(const QString& folder, const QUuid& id) {
    const auto found = open_.find(id);
    if (found != open_.end() && found->descriptor >= 0)
        return JournalClaim::Outcome::owned;
    const QString path = pathOf(folder, id);
    JournalClaim claim =
        JournalClaim::take(path, JournalClaim::Access::append, JournalClaim::writerPatience);
    if (claim.outcome() == JournalClaim::Outcome::failed)
        return RecordError::writeFailed(path, SystemReason::of(claim.error()));
    if (!claim.owned())
        return claim.outcome();
    Open& open = open_[id];
    if (const int error = attach(open, claim.release()); error != 0) {
        if (open.waiting.isEmpty())
            open_.remove(id);
        return RecordError::writeFailed(path, SystemReason::of(error));
    }
    return JournalClaim::Outcome::owned;
}

bool LessonJournal::holds(const QUuid& id) const {
    const auto found = open_.constFind(id);
    return found != open_.constEnd() && found->descriptor >= 0;
}

void LessonJournal::sync() {
    for (Open& open : open_) {
        if (!open.dirty || open.descriptor < 0)
            continue;
        if (::fdatasync(open.descriptor) == 0)
            open.dirty = false;
    }
}

bool LessonJournal::pending() const {
    return std::any_of(open_.cbegin(), open_.cend(),
                       [](const Open& open) { return open.dirty && open.descriptor >= 0; });
}

bool LessonJournal::unwritten() const {
    return std::any_of(open_.cbegin(), open_.cend(),
                       [](const Open& open) { return !open.waiting.isEmpty(); });
}

QList<Caption> LessonJournal::unwrittenOf(const QUuid& id) const {
    const auto found = open_.constFind(id);
    return found == open_.constEnd() ? QList<Caption>() : found->waiting;
}

void LessonJournal::discard(const QString& folder, const QUuid& id) {
    const auto found = open_.find(id);
    if (found == open_.end())
        return;
    if (found->descriptor >= 0) {
        // Removed while still locked: a writer waiting for the lock finds the name gone.
        ::unlink(QFile::encodeName(pathOf(folder, id)).constData());
        ::close(found->descriptor);
    }
    open_.erase(found);
}

RecordResult<QList<Caption>> LessonJournal::read(const QString& path) {
    // Never through a link: a link in a journal's place is no journal of ours.
    Result<QByteArray, DataFile::Failure> bytes =
        DataFile::read(path, RecordFiles::maximumRecordSize, DataFile::Links::refuse);
    if (!bytes) {
        if (bytes.error().missing())
            return QList<Caption>();
        return RecordError::readFailed(path, SystemReason::of(bytes.error().error));
    }
    const QByteArray& text = bytes.value();
    QList<Caption> records;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            break; // the last record, cut short
        if (std::optional<Caption> caption = LessonReader::caption(text.mid(start, end - start)))
            records.append(std::move(*caption));
        start = end + 1;
    }
    return records;
}

RecordResult<std::optional<QByteArray>> LessonJournal::joined(const QString& folder,
                                                              const QByteArray& bytes) {
    std::optional<Lesson> lesson = Lesson::decode(bytes);
    if (!lesson)
        return std::optional<QByteArray>();
    const QString path = pathOf(folder, lesson->id);
    if (!RecordFiles::exists(path))
        return std::optional<QByteArray>();
    auto records = read(path);
    if (!records)
        return records.error();
    if (records->isEmpty())
        return std::optional<QByteArray>();
    apply(lesson->captions, records.value());
    return std::optional<QByteArray>(lesson->encode());
}

void LessonJournal::apply(QList<Caption>& captions, const QList<Caption>& records) {
    if (records.isEmpty())
        return;
    QHash<QUuid, qsizetype> positions;
    positions.reserve(captions.size());
    for (qsizetype i = 0; i < captions.size(); ++i)
        positions.insert(captions[i].id, i);
    for (const Caption& record : records) {
        if (const auto known = positions.constFind(record.id); known != positions.constEnd()) {
            captions[*known] = record;
            continue;
        }
        if (captions.isEmpty() || !(record.time < captions.last().time)) {
            positions.insert(record.id, captions.size());
            captions.append(record);
            continue;
        }
        CaptionPlacement::insertByTime(captions, record);
        positions.clear(); // the places after it moved
        for (qsizetype i = 0; i < captions.size(); ++i)
            positions.insert(captions[i].id, i);
    }
}

} // namespace parvane
