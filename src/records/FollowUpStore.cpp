#include "records/FollowUpStore.h"

#include "platform/Date.h"
#include "records/RecordFiles.h"
#include "records/RecordJson.h"
#include "workspace/SystemReason.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace parvane {
namespace {

// One lock for every append of the process, whichever store or conversation it concerns.
std::mutex& writeLock() {
    static std::mutex lock;
    return lock;
}

// A conversation file as stored (its JSON array, element for element) and the turns it holds.
struct StoredTurns {
    QJsonArray stored;
    QList<FollowUpTurn> turns;
};

RecordResult<StoredTurns> readStored(const QString& path) {
    if (!RecordFiles::exists(path))
        return StoredTurns{};
    RecordResult<QByteArray> bytes = RecordFiles::read(path);
    if (!bytes)
        return bytes.error();
    std::optional<QJsonArray> array = RecordJson::parseArray(*bytes);
    if (!array)
        return RecordError::corruptFile(path);
    StoredTurns read{std::move(*array), {}};
    read.turns.reserve(read.stored.size());
    for (const QJsonValue& value : std::as_const(read.stored)) {
        std::optional<FollowUpTurn> turn =
            value.isObject() ? FollowUpTurn::fromJson(value.toObject()) : std::nullopt;
        if (!turn)
            return RecordError::corruptFile(path);
        read.turns.append(std::move(*turn));
    }
    return read;
}

} // namespace

QString FollowUpStore::conversationFile(const QUuid& summaryId) const {
    return folder_ + QLatin1Char('/') + uuidString(summaryId) + QStringLiteral(".json");
}

QString FollowUpStore::draftFile(const QUuid& summaryId) const {
    return folder_ + QLatin1Char('/') + uuidString(summaryId) + QStringLiteral(".draft");
}

// Creates the folder and every missing parent owner-only; an existing folder is left as it is.
RecordResult<void> FollowUpStore::prepareFolder() const {
    if (RecordFiles::isFolder(folder_))
        return {};
    QStringList missing;
    QString path = QDir::cleanPath(QDir(folder_).absolutePath());
    while (!RecordFiles::exists(path)) {
        missing.prepend(path);
        const QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
        if (parent == path)
            break;
        path = parent;
    }
    for (const QString& each : missing) {
        if (::mkdir(QFile::encodeName(each).constData(), mode_t(folderPermissions)) != 0 &&
            errno != EEXIST)
            return RecordError::folderFailed(each, SystemReason::of(errno));
    }
    // mkdir is limited by the umask; the folder itself gets exactly 0700.
    return RecordFiles::makeFolder(folder_, mode_t(folderPermissions));
}

RecordResult<QList<FollowUpTurn>> FollowUpStore::load(const QUuid& summaryId) const {
    RecordResult<StoredTurns> read = readStored(conversationFile(summaryId));
    if (!read)
        return read.error();
    return std::move(read->turns);
}

RecordResult<QList<FollowUpTurn>> FollowUpStore::append(const FollowUpTurn& turn,
                                                        const QUuid& summaryId) const {
    const std::lock_guard guard(writeLock());
    const QString path = conversationFile(summaryId);
    RecordResult<StoredTurns> read = readStored(path);
    if (!read)
        return read.error();
    // The stored turns are written back as the file holds them (keys this version does not
    // know and citations it cannot read included); the new turn keeps only the citations
    // that read back, so the file never holds one of its making that it would refuse.
    QJsonArray encoded = std::move(read->stored);
    QList<FollowUpTurn> turns = std::move(read->turns);
    const bool known = std::any_of(turns.begin(), turns.end(), [&](const FollowUpTurn& existing) {
        return existing.id == turn.id;
    });
    if (!known) {
        FollowUpTurn added = turn;
        added.citations.removeIf(
            [](const FollowUpCitation& citation) { return !citation.readsBack(); });
        encoded.append(added.toJson());
        turns.append(std::move(added));
    }
    if (RecordResult<void> folder = prepareFolder(); !folder)
        return folder.error();
    if (RecordResult<void> written =
            RecordFiles::writeAtomically(path, RecordJson::compact(encoded));
        !written)
        return written.error();
    return turns;
}

RecordResult<QString> FollowUpStore::draft(const QUuid& summaryId) const {
    const QString path = draftFile(summaryId);
    if (!RecordFiles::exists(path))
        return QString();
    RecordResult<QByteArray> bytes = RecordFiles::read(path);
    if (!bytes)
        return bytes.error();
    // A leading U+FEFF is part of the text the user typed, not a byte-order mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return RecordError::corruptFile(path);
    return text;
}

RecordResult<void> FollowUpStore::saveDraft(const QString& text, const QUuid& summaryId) const {
    if (RecordResult<void> folder = prepareFolder(); !folder)
        return folder;
    return RecordFiles::writeAtomically(draftFile(summaryId), text.toUtf8());
}

} // namespace parvane
