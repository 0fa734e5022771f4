/*
 * Encodes an import's plan to JSON and back, and carries out or reverses the folder swap it
 * describes. Neither direction keeps a progress counter: forward and back look at which of
 * staging, root and backup exist and take only the steps still open, so both can be run again
 * after a kill. A lock file beside the account folders keeps two imports from moving them at once.
 */
#include "account/ImportSwap.h"

#include "account/ArchiveFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace parvane {

QByteArray ImportPlan::encode() const {
    QJsonObject object;
    object.insert(QLatin1String("account"), account);
    object.insert(QLatin1String("backup"), backup);
    object.insert(QLatin1String("hadFolder"), hadFolder);
    object.insert(QLatin1String("preferences"), QString::fromLatin1(preferences.toBase64()));
    object.insert(QLatin1String("snapshot"), QString::fromLatin1(snapshot.toBase64()));
    object.insert(QLatin1String("undo"), undo);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ImportPlan> ImportPlan::decode(const QByteArray& bytes) {
    // Bytes that are not a JSON object give an empty one, whose empty account name is refused
    // below.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    ImportPlan plan;
    plan.account = object.value(QLatin1String("account")).toString();
    plan.backup = object.value(QLatin1String("backup")).toString();
    plan.hadFolder = object.value(QLatin1String("hadFolder")).toBool();
    plan.undo = object.value(QLatin1String("undo")).toBool();
    const auto base64 = [&](const char* key) {
        return QByteArray::fromBase64Encoding(
            object.value(QLatin1String(key)).toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
    };
    const auto preferences = base64("preferences");
    const auto snapshot = base64("snapshot");
    // The backup name is later joined to a folder path, so it must pass the same rule as an
    // account: no slash, no leading dot.
    if (!LocalAccountArchive::usableAccountId(plan.account) ||
        !LocalAccountArchive::usableAccountId(plan.backup) || !preferences || !snapshot)
        return std::nullopt;
    plan.preferences = *preferences;
    plan.snapshot = *snapshot;
    return plan;
}

bool ImportSwap::isFolder(const QString& path) {
    const auto type = ArchiveFiles::typeOf(path);
    return type && *type == ArchiveFiles::Type::folder;
}

// Not the opposite of isFolder: both are false for a link, a file or a path whose type cannot be
// read, so no move is based on it.
bool ImportSwap::isMissing(const QString& path) {
    const auto type = ArchiveFiles::typeOf(path);
    return type && *type == ArchiveFiles::Type::missing;
}

bool ImportSwap::forward(Defaults& store, const QVariantMap& values,
                         const QByteArray& snapshot) const {
    // Without a staging folder the second move is already done, and only the preferences remain.
    // Killed between the moves, root is missing and backup exists, so the first rename is skipped.
    if (isFolder(staging)) {
        if (hadFolder && isFolder(root) && isMissing(backup) && !disk.rename(root, backup))
            return false;
        if (hadFolder && isFolder(backup) && isMissing(snapshotPath()))
            disk.writeFile(snapshotPath(), snapshot); // the backup's note of the values
        if (!isMissing(root) || !disk.rename(staging, root))
            return false;
    }
    return isFolder(root) && disk.replacePreferences(store, values);
}

void ImportSwap::back(Defaults& store, const std::optional<QVariantMap>& previous) const {
    // With an old folder but no backup, root is still the old folder and must stay.
    const bool newIn = isMissing(staging) && isFolder(root) && (!hadFolder || isFolder(backup));
    if (newIn && !disk.rename(root, staging))
        return; // nothing is moved over the merged folder
    if (hadFolder && isMissing(root) && isFolder(backup)) {
        // Goes before the rename, while the path still leads into the backup, so the old folder
        // returns without the added file.
        ArchiveFiles::removeTree(snapshotPath());
        disk.rename(backup, root);
    }
    if (previous)
        disk.replacePreferences(store, *previous);
}

ImportLock::ImportLock(const QString& parent, bool wait) {
    fd_ = ::open(QFile::encodeName(parent + QStringLiteral("/.import.lock")).constData(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd_);
        // Makes held() false and keeps the destructor from closing the descriptor again.
        fd_ = -1;
    }
}

ImportLock::~ImportLock() {
    // Closing releases the lock; the lock file itself stays.
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace parvane
