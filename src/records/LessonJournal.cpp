#include "records/LessonJournal.h"

#include "platform/Date.h"
#include "records/LessonReader.h"
#include "records/RecordFiles.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace parvane {
namespace {

QString pathOf(const QString& folder, const QUuid& id) {
    return folder + QLatin1Char('/') + LessonJournal::fileName(id);
}

} // namespace

LessonJournal::~LessonJournal() {
    sync();
    for (const Open& open : std::as_const(open_))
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
    const QString path = pathOf(folder, id);
    auto found = open_.find(id);
    if (found == open_.end()) {
        const int descriptor = ::open(QFile::encodeName(path).constData(),
                                      O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return RecordError::writeFailed(path, QString::fromLocal8Bit(std::strerror(errno)));
        found = open_.insert(id, Open{descriptor, false});
    }
    // One write of the whole record: a process killed meanwhile leaves the record whole or cut
    // short, never mixed with another.
    QByteArray record = caption.encode();
    record.append('\n');
    qsizetype written = 0;
    while (written < record.size()) {
        const ssize_t step = ::write(found->descriptor, record.constData() + written,
                                     size_t(record.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            const int error = step < 0 ? errno : ENOSPC;
            // A record cut short by a full disk would hide the next one: close the journal, so
            // the lesson's file is written whole instead (the caller does that) and the
            // journal is removed with it.
            ::close(found->descriptor);
            open_.erase(found);
            return RecordError::writeFailed(path, QString::fromLocal8Bit(std::strerror(error)));
        }
        written += step;
    }
    found->dirty = true;
    return {};
}

void LessonJournal::sync() {
    for (Open& open : open_) {
        if (!open.dirty)
            continue;
        if (::fdatasync(open.descriptor) == 0)
            open.dirty = false;
    }
}

bool LessonJournal::pending() const {
    return std::any_of(open_.cbegin(), open_.cend(), [](const Open& open) { return open.dirty; });
}

void LessonJournal::discard(const QString& folder, const QUuid& id) {
    if (const auto found = open_.find(id); found != open_.end()) {
        ::close(found->descriptor);
        open_.erase(found);
    }
    ::unlink(QFile::encodeName(pathOf(folder, id)).constData());
}

QList<Caption> LessonJournal::read(const QString& path) {
    const auto bytes = RecordFiles::read(path);
    if (!bytes)
        return {};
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
        const auto later =
            std::upper_bound(captions.begin(), captions.end(), record,
                             [](const Caption& a, const Caption& b) { return a.time < b.time; });
        captions.insert(later, record);
        positions.clear(); // the places after it moved
        for (qsizetype i = 0; i < captions.size(); ++i)
            positions.insert(captions[i].id, i);
    }
}

} // namespace parvane
