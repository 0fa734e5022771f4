#include "records/RecordStore.h"

#include "platform/Clock.h"
#include "platform/FolderOpener.h"
#include "records/FolderLoad.h"
#include "records/JournalClaim.h"
#include "records/LegacyRecords.h"
#include "records/LessonJournal.h"
#include "records/RecordFiles.h"
#include "records/SchoolCalendar.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/SystemReason.h"

#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QLocale>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace parvane {
namespace {

using RecordFiles::extension;

// The file of a list entry: the one it was read from, else the one named after its id.
QString entryFile(const Lesson& entry) {
    return entry.file.isEmpty() ? Lesson::fileName(entry.id) : entry.file;
}

} // namespace

RecordStore::RecordStore(std::optional<QString> folder, std::optional<QString> legacyFolder,
                         QObject* parent)
    : QObject(parent), summaries_(new SavedSummaries(*this)) {
    connect(summaries_, &SavedSummaries::listChanged, this, &RecordStore::savedSummariesChanged);
    connect(summaries_, &SavedSummaries::errorChanged, this, &RecordStore::summaryErrorChanged);
    const QString support = AccountWorkspace::applicationSupport();
    if (folder) {
        folder_ = *folder;
        legacyFolder_ = std::move(legacyFolder);
    } else {
        folder_ = support + QStringLiteral("/岚笺/字幕记录");
        legacyFolder_ =
            legacyFolder ? std::move(legacyFolder)
                         : std::optional<QString>(support + QStringLiteral("/Brackenhall/Lessons"));
    }
    syncTimer_.setSingleShot(true);
    syncTimer_.setTimerType(Qt::PreciseTimer);
    syncTimer_.setInterval(journalSyncInterval);
    connect(&syncTimer_, &QTimer::timeout, this, &RecordStore::syncJournals);
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(unwrittenRetryInterval);
    connect(&retryTimer_, &QTimer::timeout, this, &RecordStore::retryUnwritten);
    // Years of lessons the index does not know yet (a first start over them) are read on a
    // worker, at some milliseconds a file, and so is a folder of many lessons even when the
    // index knows them all (taking twenty thousand from it costs a third of a second): the
    // window is drawn meanwhile.
    QStringList names;
    if (const auto listed = RecordFiles::list(folder_)) {
        for (const QString& name : listed.value())
            if (extension(name).toLower() == QLatin1String("json"))
                names.append(name);
    }
    if (names.size() > loadAtOnceLimit) {
        const bool indexed =
            RecordFiles::exists(folder_ + QLatin1Char('/') + LessonIndex::fileName());
        reloadInBackground();
        // Without an index every file is read; what a stored index leaves to read, the worker
        // tells once it has taken the index.
        if (loading_ && !indexed)
            setLoadProgress(LoadProgress{0, int(names.size())});
        return;
    }
    loadIndex();
    const qsizetype unknown = index_.unknown(names);
    if (unknown <= readAtOnceLimit) {
        reload();
        return;
    }
    reloadInBackground();
    if (loading_)
        setLoadProgress(LoadProgress{0, int(unknown)});
}

void RecordStore::loadIndex() {
    if (std::exchange(indexLoaded_, true))
        return;
    // What this store wrote before stands over what the stored index says.
    LessonIndex written = std::exchange(index_, LessonIndex::load(folder_));
    index_.merge(std::move(written));
}

RecordStore::~RecordStore() {
    stopBackgroundLoad();
    compactJournals();
}

void RecordStore::stopBackgroundLoad() {
    running_.cancel();
    running_ = QFuture<void>();
}

QString RecordStore::LoadProgress::description() const {
    const QLocale grouping = locale(currentInterfaceLanguage());
    return L("正在读取记录 {0} / {1}", grouping.toString(read), grouping.toString(total));
}

void RecordStore::setLoadProgress(std::optional<LoadProgress> progress) {
    if (loadProgress_ == progress)
        return;
    loadProgress_ = progress;
    emit loadProgressChanged();
}

QString RecordStore::workspaceFolder() {
    return AccountWorkspace::root() + QStringLiteral("/字幕记录");
}

QString RecordStore::summaryFolder() const {
    return folder_ + QStringLiteral("/摘要");
}

QString RecordStore::fileOf(const QUuid& id) const {
    const Lesson* entry = find(id);
    return entry ? entryFile(*entry) : Lesson::fileName(id);
}

QString RecordStore::lessonPath(const QUuid& id) const {
    return folder_ + QLatin1Char('/') + fileOf(id);
}

FollowUpStore RecordStore::followUpStore() const {
    return FollowUpStore(summaryFolder() + QStringLiteral("/追问"));
}

void RecordStore::setLessons(QList<Lesson> lessons) {
    lessons_ = std::move(lessons);
    emit lessonsChanged();
}

void RecordStore::setSaveError(const QString& text) {
    if (saveError_ == text)
        return;
    saveError_ = text;
    emit saveErrorChanged();
}

bool RecordStore::prepareForLoad() {
    const auto prepared = prepareFolder();
    if (prepared)
        clearSaveErrorWhenWritten(); // a failure that captions still wait on stays shown
    else
        setSaveError(L("读取历史失败：{0}", prepared.error().description()));
    // A folder that cannot be prepared (read-only, or another user's) is still read.
    if (!prepared && !RecordFiles::isFolder(folder_))
        return false;
    if (prepared) {
        if (const auto imported = importLegacyRecords(); !imported)
            setSaveError(L("导入旧记录失败：{0}", imported.error().description()));
    }
    return true;
}

void RecordStore::applyScan(RecordResult<LessonIndex::Scan>& scanned) {
    if (!scanned) {
        setSaveError(L("读取历史失败：{0}", scanned.error().description()));
        return;
    }
    LessonIndex::Scan& result = scanned.value();
    unreadableLessonFiles_ = result.skipped;
    lastLoadReads_ = result.read;
    // A load that found every file as the index knew it, in the order the list already has,
    // changes nothing: the list and its watchers stay as they are (arriving at the history
    // page reloads, and most arrivals find nothing new).
    const bool unchanged =
        !result.changed && result.lessons.size() == lessons_.size() &&
        std::equal(result.lessons.cbegin(), result.lessons.cend(), lessons_.cbegin(),
                   [](const Lesson& a, const Lesson& b) { return a.id == b.id; });
    if (!unchanged) {
        // The list replaced is left in `scanned`, for the caller to free.
        std::swap(lessons_, result.lessons);
        emit lessonsChanged();
    }
    if (result.skipped >= 1)
        setSaveError(L("有 {0} 条历史记录无法读取，原文件仍在本机。", result.skipped));
}

void RecordStore::reload() {
    ++loadSerial_; // a load still running in the background is superseded
    stopBackgroundLoad();
    loading_ = false;
    reloadAgain_ = false;
    setLoadProgress(std::nullopt);
    if (prepareForLoad()) {
        loadIndex();
        auto scanned = FolderLoad::read(folder_, index_);
        if (scanned)
            keepJournaled(scanned->lessons);
        applyScan(scanned);
    }
    loadSummaries();
}

void RecordStore::reloadInBackground() {
    if (loading_) {
        reloadAgain_ = true;
        return;
    }
    const quint64 serial = ++loadSerial_;
    if (!prepareForLoad()) {
        loading_ = false;
        loadSummaries();
        return;
    }
    loading_ = true;
    writtenDuringLoad_.clear();
    struct Outcome {
        LessonIndex index;
        std::optional<RecordResult<LessonIndex::Scan>> scan;
    };
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    QFuture<std::shared_ptr<Outcome>> future = promise->future();
    promise->start();
    running_ = future;
    auto* watcher = new QFutureWatcher<std::shared_ptr<Outcome>>(this);
    const auto progressed = [this, watcher, serial] {
        if (serial == loadSerial_ && loading_ && watcher->progressMaximum() > 0)
            setLoadProgress(LoadProgress{watcher->progressValue(), watcher->progressMaximum()});
    };
    connect(watcher, &QFutureWatcherBase::progressRangeChanged, this, progressed);
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, progressed);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (serial != loadSerial_ || watcher->future().resultCount() == 0)
            return;
        running_ = QFuture<void>();
        // Taken out of the future, so the worker below frees what this load replaced.
        std::shared_ptr<Outcome> outcome = watcher->future().takeResult();
        loading_ = false;
        RecordResult<LessonIndex::Scan>& scan = *outcome->scan;
        if (scan) {
            // What this store wrote while the folder was read stands as written.
            FolderLoad::keepWritten(folder_, writtenDuringLoad_, lessons_, outcome->index,
                                    scan->lessons);
            keepJournaled(scan->lessons);
            std::swap(index_, outcome->index);
            indexLoaded_ = true;
        }
        writtenDuringLoad_.clear();
        applyScan(scan);
        // The index and list this load replaced are freed on a worker: twenty thousand
        // entries cost the main thread several milliseconds to free.
        QThreadPool::globalInstance()->start(
            [outcome = std::move(outcome)]() mutable { outcome.reset(); });
        setLoadProgress(std::nullopt);
        loadSummaries();
        const bool again = std::exchange(reloadAgain_, false);
        emit reloaded();
        if (again && !loading_)
            reloadInBackground();
    });
    watcher->setFuture(future);
    QThreadPool::globalInstance()->start(
        [promise, folder = folder_, index = index_, load = !indexLoaded_]() mutable {
            // The stored index is taken here when the store has not taken it yet, under what the
            // store itself wrote; what it writes meanwhile is set over it when the load is done.
            if (load) {
                LessonIndex stored = LessonIndex::load(folder);
                stored.merge(std::move(index));
                index = std::move(stored);
            }
            auto outcome = std::make_shared<Outcome>(Outcome{std::move(index), std::nullopt});
            // Progress reaches the window through the future, at most 25 times a second; a
            // cancelled load (the store went, or a reload superseded it) stops at the next file.
            auto scan = FolderLoad::read(folder, outcome->index, [&promise](int read, int total) {
                if (promise->isCanceled())
                    return false;
                if (read == 0)
                    promise->setProgressRange(0, total);
                else
                    promise->setProgressValue(read);
                return true;
            });
            if (promise->isCanceled() || (scan && scan->stopped)) {
                promise->finish();
                return;
            }
            outcome->scan = std::move(scan);
            promise->addResult(std::move(outcome));
            promise->finish();
        });
}

void RecordStore::keepJournaled(QList<Lesson>& scanned) const {
    // A lesson whose journal this store keeps has more captions than its file: its entry
    // stands as this store filed it.
    for (const QUuid& id : journal_.openLessons()) {
        const Lesson* current = find(id);
        if (!current)
            continue;
        const auto found = std::find_if(scanned.begin(), scanned.end(),
                                        [&](const Lesson& lesson) { return lesson.id == id; });
        if (found != scanned.end())
            *found = *current;
    }
}

RecordResult<void> RecordStore::prepareFolder() {
    if (const auto made = RecordFiles::makeFolder(folder_, folderPermissions); !made)
        return made;
    // The account's own folder holds the records and the book: as private as they are.
    const QString account = QFileInfo(folder_).path();
    if (account == AccountWorkspace::root())
        (void)RecordFiles::makeFolder(account, folderPermissions);
    return {};
}

RecordResult<void> RecordStore::importLegacyRecords() {
    if (!legacyFolder_)
        return {};
    return LegacyRecords::merge(*legacyFolder_, folder_,
                                [this](const QUuid& id) { return lessonPath(id); });
}

RecordResult<void> RecordStore::writeLesson(const Lesson& given) {
    if (const auto prepared = prepareFolder(); !prepared)
        return prepared;
    // A list entry holds no captions: writing it keeps the captions its file holds (with its
    // journal's).
    std::optional<Lesson> completed;
    if (!given.captionsLoaded()) {
        auto stored = readLesson(given.id);
        if (!stored)
            return stored.error();
        completed = given;
        completed->captions = stored->captions;
        completed->outline.reset();
    }
    // Captions of the lesson's journal that the lesson lacks stay: the file takes the
    // journal's place. A journal that cannot be read is not replaced. The journal is claimed
    // first, so no other writer appends to it between its reading and its removal; one that
    // another writer holds is joined as far as it goes and left to that writer.
    const QString journalPath = folder_ + QLatin1Char('/') + LessonJournal::fileName(given.id);
    const bool journaled = journal_.isOpen(given.id) || RecordFiles::exists(journalPath);
    const RecordResult<JournalClaim::Outcome> claimed =
        journaled ? journal_.claim(folder_, given.id)
                  : RecordResult<JournalClaim::Outcome>(JournalClaim::Outcome::missing);
    // One that cannot be opened for writing (a read-only disk) is still read, and stays.
    const JournalClaim::Outcome held = claimed ? claimed.value() : JournalClaim::Outcome::failed;
    if (journaled || unsaved_.contains(given.id)) {
        auto read = LessonJournal::read(journalPath);
        if (!read)
            return read.error();
        QList<Caption> records = std::move(read).value();
        records.append(waitingCaptions(given.id));
        QSet<QUuid> present;
        for (const Caption& held : (completed ? *completed : given).captions)
            present.insert(held.id);
        records.removeIf([&](const Caption& record) { return present.contains(record.id); });
        if (!records.isEmpty()) {
            if (!completed)
                completed = given;
            LessonJournal::apply(completed->captions, records);
        }
    }
    Lesson lesson = completed ? std::move(*completed) : given;
    lesson.file = fileOf(lesson.id);
    if (const auto written = RecordFiles::writeAtomically(folder_ + QLatin1Char('/') + lesson.file,
                                                          encoder_.encode(lesson));
        !written)
        return written;
    index_.update(folder_, lesson.file, lesson);
    unsaved_.remove(lesson.id);
    if (held == JournalClaim::Outcome::owned || held == JournalClaim::Outcome::missing)
        journal_.discard(folder_, lesson.id);
    if (loading_)
        writtenDuringLoad_.insert(lesson.id);
    Lesson entry = lesson.outlined();
    entry.outline->revision = CaptionOutline::nextRevision();
    QList<Lesson> updated = lessons_;
    const auto found = std::find_if(updated.begin(), updated.end(),
                                    [&](const Lesson& other) { return other.id == lesson.id; });
    if (found != updated.end())
        *found = std::move(entry);
    else
        updated.prepend(std::move(entry));
    setLessons(std::move(updated));
    clearSaveErrorWhenWritten();
    return {};
}

void RecordStore::save(const Lesson& lesson) {
    if (const auto written = writeLesson(lesson); !written)
        reportSaveFailure(written.error());
}

void RecordStore::reportSaveFailure(const RecordError& error) {
    setSaveError(L("保存失败：{0}", error.description()));
}

RecordResult<Lesson> RecordStore::readLesson(const QUuid& id) const {
    const QString path = lessonPath(id);
    const auto bytes = RecordFiles::read(path);
    if (!bytes)
        return bytes.error();
    std::optional<Lesson> lesson = Lesson::decode(bytes.value());
    if (!lesson || lesson->id != id)
        return RecordError::corruptFile(path);
    lesson->file = fileOf(id);
    // Captions filed since the file was last written are in the lesson's journal, and those
    // a failed write left waiting are here.
    auto records = LessonJournal::read(folder_ + QLatin1Char('/') + LessonJournal::fileName(id));
    if (!records)
        return records.error();
    LessonJournal::apply(lesson->captions, records.value());
    LessonJournal::apply(lesson->captions, waitingCaptions(id));
    return std::move(*lesson);
}

namespace {

// Whether two lessons agree in everything but their captions.
bool sameFields(const Lesson& a, const Lesson& b) {
    return a.id == b.id && a.date == b.date && a.name == b.name && a.direction == b.direction &&
           a.deletedAt == b.deletedAt && a.summary == b.summary &&
           a.sourceLanguage == b.sourceLanguage && a.targetLanguage == b.targetLanguage;
}

} // namespace

RecordResult<void> RecordStore::fileCaption(const Lesson& lesson, const Caption& caption) {
    const auto found = std::find_if(lessons_.cbegin(), lessons_.cend(),
                                    [&](const Lesson& other) { return other.id == lesson.id; });
    // A journal goes beside its lesson's file: a lesson whose file is not there (or not a
    // file) is written whole.
    if (found == lessons_.cend() || !sameFields(*found, lesson) || !lesson.captionsLoaded() ||
        !LessonIndex::FileKey::of(folder_ + QLatin1Char('/') + entryFile(*found))) {
        const auto written = writeLesson(lesson);
        if (!written && lesson.captionsLoaded()) {
            // A new lesson's first write (or one whose fields changed) that the disk refused:
            // the lesson waits whole, and is tried again with the captions that wait.
            unsaved_.insert(lesson.id, lesson);
            scheduleRetry();
        }
        return written;
    }
    const qsizetype position = found - lessons_.cbegin();
    const CaptionOutline before = found->captionOutline();
    std::optional<RecordError> failure;
    if (const auto appended = journal_.append(folder_, lesson.id, caption); !appended) {
        // The whole lesson goes into its file instead, which takes the journal's place; where
        // that fails too, the caption waits in the journal for the next write that succeeds.
        if (const auto written = writeLesson(lesson); !written)
            failure = written.error();
        else
            return {};
    }
    CaptionOutline outline = before;
    if (outline.count + 1 == lesson.captions.size()) {
        const Date end =
            caption.endTime && *caption.endTime > caption.time ? *caption.endTime : caption.time;
        outline.first = outline.count == 0 ? caption.time : std::min(outline.first, caption.time);
        outline.last = outline.count == 0 ? end : std::max(outline.last, end);
        outline.microphone |= caption.source == CaptionSource::microphone;
        outline.playback |= caption.source == CaptionSource::playback;
        outline.count += 1;
    } else {
        outline = CaptionOutline::of(lesson.captions); // a revision may move the span
    }
    outline.revision = CaptionOutline::nextRevision();
    Lesson updated = lessons_[position];
    updated.outline = outline;
    if (loading_)
        writtenDuringLoad_.insert(lesson.id);
    lessons_[position] = std::move(updated);
    // Whoever holds the lesson's captions at `before` takes the caption as it is, before the
    // list tells of the lesson's new outline.
    emit captionFiled(lesson.id, caption, before.revision);
    emit lessonsChanged();
    if (!syncTimer_.isActive())
        syncTimer_.start();
    compactWanted_.remove(lesson.id); // recording into it again: the next stop compacts it
    if (failure) {
        scheduleRetry();
        return *failure;
    }
    clearSaveErrorWhenWritten();
    return {};
}

QList<Caption> RecordStore::waitingCaptions(const QUuid& id) const {
    QList<Caption> waiting = journal_.unwrittenOf(id);
    if (const auto unsaved = unsaved_.constFind(id); unsaved != unsaved_.constEnd())
        waiting.append(unsaved->captions);
    return waiting;
}

bool RecordStore::waiting() const {
    return journal_.unwritten() || !unsaved_.isEmpty() || !compactWanted_.isEmpty();
}

void RecordStore::scheduleRetry() {
    if (waiting() && !retryTimer_.isActive())
        retryTimer_.start();
}

void RecordStore::clearSaveErrorWhenWritten() {
    // A failure stays shown while anything it stopped still waits for the disk.
    if (!waiting())
        setSaveError(QString());
}

void RecordStore::syncJournals() {
    syncTimer_.stop();
    journal_.sync();
}

void RecordStore::retryUnwritten() {
    // What a full or read-only disk refused is tried again, in order: lessons to be written
    // whole, then captions waiting for their journals, then the compactions of ended runs.
    std::optional<RecordError> failure;
    const QList<Lesson> unsaved = unsaved_.values();
    for (const Lesson& lesson : unsaved)
        if (const auto written = writeLesson(lesson); !written && !failure)
            failure = written.error();
    if (journal_.unwritten()) {
        if (const auto flushed = journal_.flush(folder_); !flushed && !failure)
            failure = flushed.error();
        if (!syncTimer_.isActive())
            syncTimer_.start();
    }
    const QSet<QUuid> wanted = compactWanted_;
    for (const QUuid& id : wanted) {
        if (const auto compacted = compact(id); !compacted) {
            if (!failure)
                failure = compacted.error();
        } else {
            compactWanted_.remove(id);
        }
    }
    if (failure && saveError_.isEmpty())
        reportSaveFailure(*failure);
    scheduleRetry();
    clearSaveErrorWhenWritten();
}

void RecordStore::compactJournals() {
    syncTimer_.stop();
    journal_.sync();
    std::optional<RecordError> failure;
    for (const QUuid& id : journal_.openLessons()) {
        if (const auto compacted = compact(id); !compacted) {
            // The journal stays, and every reader applies it; the stop says the file does not
            // hold everything yet and tries again until it does.
            compactWanted_.insert(id);
            if (!failure)
                failure = compacted.error();
        } else {
            compactWanted_.remove(id);
        }
    }
    const QList<Lesson> unsaved = unsaved_.values();
    for (const Lesson& lesson : unsaved)
        if (const auto written = writeLesson(lesson); !written && !failure)
            failure = written.error();
    if (failure)
        reportSaveFailure(*failure);
    if (waiting()) {
        scheduleRetry();
        return;
    }
    retryTimer_.stop();
    clearSaveErrorWhenWritten();
}

RecordResult<void> RecordStore::compact(const QUuid& id) {
    const QString journalPath = folder_ + QLatin1Char('/') + LessonJournal::fileName(id);
    // Held while the file is written, so nothing is appended to the journal meanwhile.
    const auto held = journal_.claim(folder_, id);
    if (!held)
        return held.error();
    if (held.value() == JournalClaim::Outcome::busy)
        return RecordError::writeFailed(journalPath, SystemReason::of(EWOULDBLOCK));
    auto stored = readLesson(id);
    if (!stored)
        return stored.error(); // the journal stays, for a later compaction or a whole write
    Lesson& lesson = stored.value();
    if (auto written =
            RecordFiles::writeAtomically(folder_ + QLatin1Char('/') + lesson.file, lesson.encode());
        !written)
        return written;
    index_.update(folder_, lesson.file, lesson);
    unsaved_.remove(id);
    journal_.discard(folder_, id);
    return {};
}

RecordResult<void> RecordStore::renameLesson(const Lesson& lesson, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    auto stored = readLesson(lesson.id);
    if (!stored)
        return stored.error();
    Lesson renamed = std::move(stored).value();
    renamed.name = trimmed;
    return writeLesson(renamed);
}

void RecordStore::updateDeletion(const Lesson& lesson, std::optional<Date> date) {
    auto stored = readLesson(lesson.id);
    if (!stored) {
        setSaveError(L("无法更新最近删除：{0}", stored.error().description()));
        return;
    }
    Lesson marked = std::move(stored).value();
    marked.deletedAt = date;
    if (const auto written = writeLesson(marked); !written)
        setSaveError(L("无法更新最近删除：{0}", written.error().description()));
}

QList<Lesson> RecordStore::withCaptions(const QList<Lesson>& lessons) const {
    QList<Lesson> loaded;
    loaded.reserve(lessons.size());
    for (const Lesson& lesson : lessons) {
        if (lesson.captionsLoaded()) {
            loaded.append(lesson);
            continue;
        }
        auto stored = readLesson(lesson.id);
        if (!stored)
            continue;
        // The list's name and deletion are the newer where a rename is still being written.
        Lesson full = lesson;
        full.outline.reset();
        full.captions = std::move(stored.value().captions);
        loaded.append(std::move(full));
    }
    return loaded;
}

QList<Lesson> RecordStore::withCaptions(const QList<QUuid>& ids) const {
    QList<Lesson> found;
    for (const QUuid& id : ids)
        if (const Lesson* entry = find(id))
            found.append(*entry);
    return withCaptions(found);
}

const Lesson* RecordStore::find(const QUuid& id) const {
    const auto found = std::find_if(lessons_.begin(), lessons_.end(),
                                    [&](const Lesson& lesson) { return lesson.id == id; });
    return found == lessons_.end() ? nullptr : &*found;
}

void RecordStore::openFolder() {
    if (const auto prepared = prepareFolder(); !prepared) {
        setSaveError(L("无法打开字幕文件夹：{0}", prepared.error().description()));
        return;
    }
    const std::shared_ptr<FolderOpener> opener = FolderOpener::current();
    if (!opener || !opener->open(folder_))
        setSaveError(L("无法打开字幕文件夹。"));
}

} // namespace parvane
