#include "records/RecordStore.h"

#include "platform/FolderOpener.h"
#include "records/RecordFiles.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace parvane {
namespace {

// The text after the last ".", or "" when there is none or the name only starts with it
// (".json" is a hidden file without an extension).
QString extension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot + 1);
}

// Paths compared by Unicode scalar values, so the order does not depend on the locale.
bool pathLess(const QString& a, const QString& b) {
    const auto scalarsA = a.toUcs4();
    const auto scalarsB = b.toUcs4();
    return std::lexicographical_compare(scalarsA.begin(), scalarsA.end(), scalarsB.begin(),
                                        scalarsB.end());
}

} // namespace

RecordStore::RecordStore(std::optional<QString> folder, std::optional<QString> legacyFolder,
                         QObject* parent)
    : QObject(parent) {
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
    reload();
}

QString RecordStore::workspaceFolder() {
    return AccountWorkspace::root() + QStringLiteral("/字幕记录");
}

QString RecordStore::summaryFolder() const {
    return folder_ + QStringLiteral("/摘要");
}

QString RecordStore::lessonPath(const QUuid& id) const {
    return folder_ + QLatin1Char('/') + Lesson::fileName(id);
}

FollowUpStore RecordStore::followUpStore() const {
    return FollowUpStore(summaryFolder() + QStringLiteral("/追问"));
}

void RecordStore::setLessons(QList<Lesson> lessons) {
    lessons_ = std::move(lessons);
    emit lessonsChanged();
}

void RecordStore::setSavedSummaries(QList<SavedSummary> summaries) {
    savedSummaries_ = std::move(summaries);
    emit savedSummariesChanged();
}

void RecordStore::setSaveError(const QString& text) {
    if (saveError_ == text)
        return;
    saveError_ = text;
    emit saveErrorChanged();
}

void RecordStore::setSummaryError(const QString& text) {
    if (summaryError_ == text)
        return;
    summaryError_ = text;
    emit summaryErrorChanged();
}

void RecordStore::reload() {
    if (const auto prepared = prepareFolder(); !prepared) {
        setSaveError(L("读取历史失败：{0}", prepared.error().description()));
    } else {
        setSaveError(QString());
        if (const auto imported = importLegacyRecords(); !imported)
            setSaveError(L("导入旧记录失败：{0}", imported.error().description()));
        auto loaded = loadRecords<Lesson>(folder_);
        if (!loaded) {
            setSaveError(L("读取历史失败：{0}", loaded.error().description()));
        } else {
            Loaded<Lesson> result = std::move(loaded).value();
            std::stable_sort(result.records.begin(), result.records.end(),
                             [](const Lesson& a, const Lesson& b) { return a.date > b.date; });
            unreadableLessonFiles_ = result.skipped;
            setLessons(std::move(result.records));
            if (result.skipped >= 1)
                setSaveError(L("有 {0} 条历史记录无法读取，原文件仍在本机。", result.skipped));
        }
    }

    setSummaryError(QString());
    const QString summaries = summaryFolder();
    if (!RecordFiles::exists(summaries)) {
        unreadableSummaryFiles_ = 0;
        setSavedSummaries({});
        return;
    }
    auto loaded = loadRecords<SavedSummary>(summaries);
    if (!loaded) {
        setSummaryError(L("读取摘要失败：{0}", loaded.error().description()));
        return;
    }
    Loaded<SavedSummary> result = std::move(loaded).value();
    unreadableSummaryFiles_ = result.skipped;
    setSavedSummaries(std::move(result.records));
    if (result.skipped >= 1)
        setSummaryError(L("有 {0} 份摘要无法读取，原文件仍在本机。", result.skipped));
}

RecordResult<void> RecordStore::prepareFolder() {
    return RecordFiles::makeFolder(folder_, folderPermissions);
}

template <typename Record>
RecordResult<RecordStore::Loaded<Record>> RecordStore::loadRecords(const QString& folder) {
    auto listed = RecordFiles::list(folder);
    if (!listed)
        return listed.error();
    QStringList paths;
    for (const QString& name : listed.value())
        paths.append(folder + QLatin1Char('/') + name);
    std::stable_sort(paths.begin(), paths.end(), pathLess);

    struct Kept {
        Record record;
        bool canonical;
    };
    QList<Kept> kept;
    QHash<QUuid, qsizetype> positions;
    int skipped = 0;
    for (const QString& path : paths) {
        const QString name = path.mid(folder.size() + 1);
        if (extension(name).toLower() != QLatin1String("json"))
            continue;
        const auto bytes = RecordFiles::read(path);
        if (!bytes) {
            ++skipped;
            continue;
        }
        std::optional<Record> record = Record::decode(bytes.value());
        if (!record) {
            ++skipped;
            continue;
        }
        const bool canonical = name == uuidString(record->id) + QStringLiteral(".json");
        if (const auto found = positions.constFind(record->id); found != positions.constEnd()) {
            ++skipped;
            Kept& earlier = kept[*found];
            if (!earlier.canonical && canonical)
                earlier = Kept{std::move(*record), canonical};
            continue;
        }
        positions.insert(record->id, kept.size());
        kept.append(Kept{std::move(*record), canonical});
    }
    Loaded<Record> result;
    result.records.reserve(kept.size());
    for (Kept& entry : kept)
        result.records.append(std::move(entry.record));
    result.skipped = skipped;
    return result;
}

template RecordResult<RecordStore::Loaded<Lesson>> RecordStore::loadRecords<Lesson>(const QString&);
template RecordResult<RecordStore::Loaded<SavedSummary>>
RecordStore::loadRecords<SavedSummary>(const QString&);

RecordResult<void> RecordStore::importLegacyRecords() {
    if (!legacyFolder_ || !RecordFiles::exists(*legacyFolder_))
        return {};
    const QString legacy = *legacyFolder_;
    if (RecordFiles::resolved(legacy) == RecordFiles::resolved(folder_))
        return {};
    auto listed = RecordFiles::list(legacy);
    if (!listed)
        return listed.error();

    std::optional<RecordError> lastError;
    for (const QString& name : listed.value()) {
        if (extension(name) != QLatin1String("json"))
            continue;
        const QString path = legacy + QLatin1Char('/') + name;
        const auto bytes = RecordFiles::read(path);
        if (!bytes) {
            lastError = bytes.error();
            continue;
        }
        const std::optional<Lesson> old = Lesson::decode(bytes.value());
        if (!old) {
            lastError = RecordError::corruptFile(path);
            continue;
        }
        const QString target = lessonPath(old->id);
        if (!RecordFiles::exists(target)) {
            if (const auto copied = RecordFiles::writeAtomically(target, bytes.value()); !copied)
                lastError = copied.error();
            continue;
        }
        const auto targetBytes = RecordFiles::read(target);
        if (!targetBytes) {
            lastError = targetBytes.error();
            continue;
        }
        std::optional<Lesson> current = Lesson::decode(targetBytes.value());
        if (!current) {
            lastError = RecordError::corruptFile(target);
            continue;
        }
        if (current->id != old->id)
            continue;

        QSet<QUuid> present;
        for (const Caption& caption : current->captions)
            present.insert(caption.id);
        QList<Caption> missing;
        for (const Caption& caption : old->captions)
            if (!present.contains(caption.id))
                missing.append(caption);
        const bool addSummary = !current->summary && old->summary;
        if (missing.isEmpty() && !addSummary)
            continue;

        current->captions.append(missing);
        std::stable_sort(current->captions.begin(), current->captions.end(),
                         [](const Caption& a, const Caption& b) { return a.time < b.time; });
        if (addSummary)
            current->summary = old->summary;
        if (const auto written = RecordFiles::writeAtomically(target, current->encode()); !written)
            lastError = written.error();
    }
    if (lastError)
        return *lastError;
    return {};
}

RecordResult<void> RecordStore::writeLesson(const Lesson& lesson) {
    if (const auto prepared = prepareFolder(); !prepared)
        return prepared;
    if (const auto written =
            RecordFiles::writeAtomically(lessonPath(lesson.id), encoder_.encode(lesson));
        !written)
        return written;
    QList<Lesson> updated = lessons_;
    const auto entry = std::find_if(updated.begin(), updated.end(),
                                    [&](const Lesson& other) { return other.id == lesson.id; });
    if (entry != updated.end())
        *entry = lesson;
    else
        updated.prepend(lesson);
    setLessons(std::move(updated));
    setSaveError(QString());
    return {};
}

void RecordStore::save(const Lesson& lesson) {
    if (const auto written = writeLesson(lesson); !written)
        setSaveError(L("保存失败：{0}", written.error().description()));
}

RecordResult<Lesson> RecordStore::readLessonFile(const QUuid& id) const {
    const QString path = lessonPath(id);
    const auto bytes = RecordFiles::read(path);
    if (!bytes)
        return bytes.error();
    std::optional<Lesson> lesson = Lesson::decode(bytes.value());
    if (!lesson || lesson->id != id)
        return RecordError::corruptFile(path);
    return std::move(*lesson);
}

RecordResult<void> RecordStore::renameLesson(const Lesson& lesson, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return {};
    auto stored = readLessonFile(lesson.id);
    if (!stored)
        return stored.error();
    Lesson renamed = std::move(stored).value();
    renamed.name = trimmed;
    return writeLesson(renamed);
}

void RecordStore::updateDeletion(const Lesson& lesson, std::optional<Date> date) {
    auto stored = readLessonFile(lesson.id);
    if (!stored) {
        setSaveError(L("无法更新最近删除：{0}", stored.error().description()));
        return;
    }
    Lesson marked = std::move(stored).value();
    marked.deletedAt = date;
    if (const auto written = writeLesson(marked); !written)
        setSaveError(L("无法更新最近删除：{0}", written.error().description()));
}

void RecordStore::openFolder() {
    if (const auto prepared = prepareFolder(); !prepared) {
        setSaveError(L("无法打开字幕文件夹：{0}", prepared.error().description()));
        return;
    }
    if (!FolderOpener::current().open(folder_))
        setSaveError(L("无法打开字幕文件夹。"));
}

} // namespace parvane
