#include "records/LessonIndex.h"

#include "records/OnePerId.h"
#include "records/RecordFiles.h"
#include "records/RecordJson.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace parvane {
namespace {

constexpr quint32 magic = 0x50564c49; // "PVLI"
// 2: the entries are followed by the BLAKE2b-256 of everything before it (a checksum that
// finds a flipped bit or a torn file, several times faster than SHA-256 here).
constexpr quint32 version = 2;
constexpr QCryptographicHash::Algorithm checksumAlgorithm = QCryptographicHash::Blake2b_256;
constexpr qsizetype checksumSize = 32;

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

template <typename T> void writeOptional(QDataStream& out, const std::optional<T>& value) {
    out << value.has_value();
    if (value)
        out << *value;
}

template <typename T> void readOptional(QDataStream& in, std::optional<T>& value) {
    bool present = false;
    in >> present;
    if (!present) {
        value.reset();
        return;
    }
    T read{};
    in >> read;
    value = std::move(read);
}

void writeEntry(QDataStream& out, const QString& name, const LessonIndex::FileKey& key,
                const Lesson& lesson) {
    out << name << key.size << key.modified << key.changed << key.inode;
    out << lesson.id << lesson.date.seconds << lesson.name << lesson.direction;
    std::optional<double> deleted;
    if (lesson.deletedAt)
        deleted = lesson.deletedAt->seconds;
    writeOptional(out, deleted);
    writeOptional(out, lesson.sourceLanguage);
    writeOptional(out, lesson.targetLanguage);
    std::optional<QByteArray> summary;
    if (lesson.summary)
        summary = QJsonDocument(lesson.summary->toJson()).toJson(QJsonDocument::Compact);
    writeOptional(out, summary);
    const CaptionOutline outline = lesson.captionOutline();
    out << qint64(outline.count) << outline.first.seconds << outline.last.seconds
        << outline.microphone << outline.playback;
}

bool readEntry(QDataStream& in, QString& name, LessonIndex::FileKey& key, Lesson& lesson) {
    in >> name >> key.size >> key.modified >> key.changed >> key.inode;
    in >> lesson.id >> lesson.date.seconds >> lesson.name >> lesson.direction;
    std::optional<double> deleted;
    readOptional(in, deleted);
    if (deleted)
        lesson.deletedAt = Date{*deleted};
    readOptional(in, lesson.sourceLanguage);
    readOptional(in, lesson.targetLanguage);
    std::optional<QByteArray> summary;
    readOptional(in, summary);
    if (summary) {
        lesson.summary = SummaryReport::fromJson(QJsonDocument::fromJson(*summary).object());
        if (!lesson.summary)
            return false;
    }
    CaptionOutline outline;
    qint64 count = 0;
    in >> count >> outline.first.seconds >> outline.last.seconds >> outline.microphone >>
        outline.playback;
    outline.count = qsizetype(count);
    lesson.outline = outline;
    return in.status() == QDataStream::Ok && count >= 0 && !lesson.id.isNull();
}

// Parallel reading pays for its threads from about this many files.
constexpr qsizetype parallelFrom = 16;

// Reads and outlines the files of `folder` named at `positions` of `names` into `outlines`
// (one per position, in order; none for a file that cannot be read or decoded). Many files are
// read by this thread and helpers of a pool of its own at once; `progress` (when given) is
// told on this thread how many have been read, and last that all have. False when `progress`
// stopped the reading (every helper has stopped then too).
bool readOutlines(const QString& folder, const QStringList& names,
                  const QList<qsizetype>& positions, std::vector<std::optional<Lesson>>& outlines,
                  const std::function<bool(int, int)>& progress) {
    const int total = int(positions.size());
    outlines.assign(size_t(total), std::nullopt);
    if (total == 0)
        return true;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    const auto work = [&](bool telling) {
        for (int i = next++; i < total && !stop.load(std::memory_order_relaxed); i = next++) {
            const auto bytes = RecordFiles::read(folder + QLatin1Char('/') + names[positions[i]]);
            if (bytes)
                outlines[size_t(i)] = Lesson::decodeOutlined(bytes.value());
            const int read = ++done;
            if (telling && progress && !progress(read, total))
                stop = true;
        }
    };
    {
        QThreadPool helpers;
        const int count =
            total < parallelFrom ? 0 : std::min(QThread::idealThreadCount() - 1, total / 4);
        helpers.setMaxThreadCount(std::max(1, count));
        // The helpers yield to the rest of the process (the window's thread above all) when
        // processors are short: each runs at a lower scheduling priority (a thread's own nice
        // value on Linux), and its thread ends with the pool.
        for (int h = 0; h < count; ++h)
            helpers.start([&work] {
                (void)::setpriority(PRIO_PROCESS, pid_t(::gettid()),
                                    ::getpriority(PRIO_PROCESS, pid_t(::gettid())) + 5);
                work(false);
            });
        work(true);
        helpers.waitForDone();
    }
    if (stop)
        return false;
    // The last files may have been read by the helpers.
    return !progress || progress(total, total);
}

} // namespace

QString LessonIndex::fileName() {
    return QStringLiteral(".lessons.index");
}

std::optional<LessonIndex::FileKey> LessonIndex::FileKey::of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileKey key{qint64(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim),
                quint64(info.st_ino)};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    key.racy = isRacy(key, nanoseconds(now));
    return key;
}

qint64 LessonIndex::FileKey::granularity() const {
    // A file system that keeps whole seconds (or FAT's two) gives times without a fraction;
    // the others tick with a coarse clock of a few milliseconds, well within 50 ms.
    constexpr qint64 second = 1'000'000'000;
    if (modified % second == 0 && changed % second == 0)
        return 2 * second;
    return 50'000'000;
}

bool LessonIndex::FileKey::isRacy(const FileKey& key, qint64 now) {
    // A change within one tick of the file system's clock after the key was taken would leave
    // the times as they are: a key whose times are not older than a tick is not trusted.
    return now - std::max(key.modified, key.changed) < key.granularity();
}

LessonIndex LessonIndex::load(const QString& folder) {
    LessonIndex index;
    const auto bytes = RecordFiles::read(folder + QLatin1Char('/') + fileName());
    if (!bytes || bytes->size() < checksumSize)
        return index;
    // A file whose checksum does not match (a flipped bit, a torn or foreign file) is no index:
    // every lesson file is read again and the index written anew.
    // The body without a copy: it is read while `bytes` holds it.
    const QByteArray content =
        QByteArray::fromRawData(bytes->constData(), bytes->size() - checksumSize);
    if (QCryptographicHash::hash(content, checksumAlgorithm) != bytes->right(checksumSize))
        return index;
    QDataStream in(content);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 readMagic = 0, readVersion = 0;
    qint64 count = 0;
    in >> readMagic >> readVersion >> count;
    if (in.status() != QDataStream::Ok || readMagic != magic || readVersion != version || count < 0)
        return index;
    index.entries_.reserve(qsizetype(std::min<qint64>(count, 1 << 20)));
    for (qint64 i = 0; i < count; ++i) {
        QString name;
        Entry entry;
        if (!readEntry(in, name, entry.key, entry.lesson))
            return LessonIndex();
        index.entries_.insert(name, std::move(entry));
    }
    if (!in.atEnd())
        return LessonIndex();
    return index;
}

RecordResult<void> LessonIndex::save(const QString& folder) const {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    // An entry that is not trusted is left out: the next run reads its file.
    const qint64 kept = std::count_if(entries_.cbegin(), entries_.cend(),
                                      [](const Entry& entry) { return !entry.key.racy; });
    out << magic << version << kept;
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        if (!it->key.racy)
            writeEntry(out, it.key(), it->key, it->lesson);
    bytes.append(QCryptographicHash::hash(bytes, checksumAlgorithm));
    return RecordFiles::writeAtomically(folder + QLatin1Char('/') + fileName(), bytes);
}

bool LessonIndex::refused(const QString& folder) {
    struct stat info {};
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + fileName());
    return ::lstat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

qsizetype LessonIndex::unknown(const QStringList& names) const {
    return std::count_if(names.cbegin(), names.cend(),
                         [&](const QString& name) { return !entries_.contains(name); });
}

RecordResult<LessonIndex::Scan> LessonIndex::scan(const QString& folder,
                                                  const std::function<bool(int, int)>& progress) {
    auto listed = RecordFiles::list(folder);
    if (!listed)
        return listed.error();
    QStringList names;
    for (const QString& name : listed.value())
        if (RecordFiles::extension(name).toLower() == QLatin1String("json"))
            names.append(name);
    std::stable_sort(names.begin(), names.end(), RecordFiles::pathLess);

    // Which files the index holds as they are now, and which must be read: known first, so a
    // long read can tell how far it has come.
    QList<std::optional<FileKey>> keys;
    keys.reserve(names.size());
    QList<qsizetype> toRead;
    for (qsizetype i = 0; i < names.size(); ++i) {
        keys.append(FileKey::of(folder + QLatin1Char('/') + names[i]));
        const auto found = entries_.constFind(names[i]);
        if (!keys.back() || found == entries_.constEnd() || found->key.racy ||
            !(found->key == *keys.back()))
            toRead.append(i);
    }
    Scan scan;
    if (progress && !toRead.isEmpty() && !progress(0, int(toRead.size()))) {
        scan.stopped = true;
        return scan;
    }
    std::vector<std::optional<Lesson>> outlines;
    if (!readOutlines(folder, names, toRead, outlines, progress)) {
        scan.stopped = true;
        return scan;
    }
    scan.read = int(toRead.size());

    // The walk in path order, as one thread reading file after file would take them.
    QHash<QString, Entry> current;
    current.reserve(names.size());
    OnePerId<Lesson> kept;
    kept.reserve(names.size());
    qsizetype nextRead = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const std::optional<FileKey>& key = keys[i];
        std::optional<Lesson> lesson;
        if (nextRead < toRead.size() && toRead[nextRead] == i) {
            lesson = std::move(outlines[size_t(nextRead++)]);
            if (!lesson) {
                ++scan.skipped;
                continue;
            }
            lesson->file = name;
            lesson->outline->revision = CaptionOutline::nextRevision();
            if (key)
                current.insert(name, Entry{*key, *lesson});
        } else {
            const auto found = entries_.constFind(name);
            Entry entry = *found;
            entry.lesson.dayKeys = entry.lesson.calendarDay(); // once per zone, not per use
            // The entry's own key names the file: one string for the index and the list.
            entry.lesson.file = found.key();
            lesson = entry.lesson;
            current.insert(found.key(), std::move(entry));
        }
        if (!kept.add(std::move(*lesson), name))
            ++scan.skipped;
    }
    scan.changed = scan.read > 0 || current.size() != entries_.size();
    entries_ = std::move(current);
    scan.lessons = kept.take();
    return scan;
}

void LessonIndex::merge(LessonIndex&& newer) {
    for (auto it = newer.entries_.begin(); it != newer.entries_.end(); ++it)
        entries_.insert(it.key(), std::move(it.value()));
}

void LessonIndex::update(const QString& folder, const QString& fileName, const Lesson& lesson) {
    const std::optional<FileKey> key = FileKey::of(folder + QLatin1Char('/') + fileName);
    if (!key) {
        entries_.remove(fileName);
        return;
    }
    Lesson entry = lesson.outlined();
    entry.file = fileName;
    entries_.insert(fileName, Entry{*key, std::move(entry)});
}

} // namespace parvane
