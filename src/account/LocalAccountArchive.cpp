#include "account/LocalAccountArchive.h"

#include "account/ArchiveFiles.h"
#include "account/ArchiveLessons.h"
#include "account/ImportSwap.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/PropertyList.h"
#include "records/Lesson.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace parvane {

namespace LocalAccountArchive {
namespace {
bool writePreferences(Defaults& store, const QVariantMap& values);
}
} // namespace LocalAccountArchive

ArchiveDisk ArchiveDisk::real() {
    ArchiveDisk disk;
    disk.copyTree = ArchiveFiles::copyTree;
    disk.writeFile = ArchiveFiles::writeAtomically;
    disk.rename = ArchiveFiles::rename;
    disk.caseSensitive = ArchiveFiles::caseSensitive;
    disk.createFile = ArchiveFiles::createExclusively;
    disk.replacePreferences = LocalAccountArchive::writePreferences;
    return disk;
}

namespace LocalAccountArchive {
namespace {

using ArchiveDocument::Entry;

/// Walks the archive's files of `folder` with the shared limits and checks, handing each one
/// with its bytes to `take`.
ArchiveResult<void>
collect(const QString& folder,
        const std::function<ArchiveResult<void>(const QString&, const QByteArray&)>& take) {
    const std::optional<QString> base = ArchiveFiles::resolved(folder);
    if (!base)
        return {}; // nothing there: no files
    qint64 total = 0;
    int count = 0;
    const ArchiveLessons::Journals journals = ArchiveLessons::Journals::of(*base);
    const QStringList top = {ArchiveDocument::captionsFolder(), ArchiveDocument::wordsFolder()};
    return ArchiveFiles::walk(
        *base, ArchiveDocument::maxComponents, top,
        [&](const QString& relative, qint64 size,
            const std::function<ArchiveResult<QByteArray>()>& read) -> ArchiveResult<void> {
            if (!ArchiveDocument::validPath(relative))
                return {};
            if (total + std::max<qint64>(size, 0) > ArchiveDocument::maxTotalBytes ||
                count >= ArchiveDocument::maxEntries)
                return ArchiveError::invalid();
            ArchiveResult<QByteArray> bytes = read();
            if (!bytes)
                return bytes.error();
            if (auto joined = ArchiveLessons::withJournal(journals, *base, relative, *bytes);
                !joined)
                return joined.error();
            total += bytes->size();
            if (total > ArchiveDocument::maxTotalBytes)
                return ArchiveError::invalid();
            if (relative.endsWith(QLatin1String(".json"))) {
                if (!ArchiveDocument::isJson(*bytes))
                    return ArchiveError::notJson(relative);
            } else if (!ArchiveDocument::isUtf8(*bytes)) {
                return ArchiveError::invalid();
            }
            ++count;
            return take(relative, *bytes);
        });
}

ArchiveError writeFailure(const QString& path) {
    return ArchiveError::fileSystem(ArchiveError::Operation::write, path, errno ? errno : EIO);
}

QString supportPath(const QString& relative) {
    return AccountWorkspace::applicationSupport() + QLatin1Char('/') + relative;
}

} // namespace

ArchiveResult<QList<Entry>> entries(const QString& folder) {
    QList<Entry> list;
    auto done = collect(folder, [&](const QString& path, const QByteArray& bytes) {
        list.append(Entry{path, bytes, ArchiveDocument::checksum(bytes)});
        return ArchiveResult<void>();
    });
    if (!done)
        return done.error();
    return list;
}

ArchiveResult<QByteArray> preferenceData(const Defaults& store) {
    QVariantMap values;
    for (const QString& key : Preferences::archivedKeys()) {
        const QVariant value = store.object(key);
        if (value.isValid())
            values.insert(key, value);
    }
    std::optional<QByteArray> bytes = PropertyList::writeBinary(values);
    if (!bytes)
        return ArchiveError::fileSystem(ArchiveError::Operation::write, store.filePath(), EINVAL);
    return *bytes;
}

ArchiveResult<void> writeArchive(const QString& folder, const Defaults& store,
                                 const QString& path) {
    const Date exportedAt = Clock::current()->now();
    ArchiveResult<QByteArray> preferences = preferenceData(store);
    if (!preferences)
        return preferences.error();
    // Owner-only from its creation; it takes the place of whatever file (or link) stands where
    // the user chose, and never writes into what a link there points to.
    AtomicFile file(path, AtomicFile::ownerOnly, AtomicFile::Existing::replace);
    const auto failed = [&] {
        return ArchiveError::fileSystem(ArchiveError::Operation::write, path,
                                        file.failure().error ? file.failure().error : EIO);
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    ArchiveDocument::Writer writer(file);
    auto done = collect(folder, [&](const QString& relative, const QByteArray& bytes) {
        if (!writer.entry(relative, bytes))
            return ArchiveResult<void>(failed());
        return ArchiveResult<void>();
    });
    if (!done) {
        file.cancel();
        return done.error();
    }
    if (!writer.finish(exportedAt, *preferences) || !file.commit())
        return failed();
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return ArchiveError::fileSystem(ArchiveError::Operation::permissions, path, EPERM);
    return {};
}

ArchiveResult<void> exportFile(const QString& path) {
    const std::optional<QString> id = AccountWorkspace::id();
    if (!id || !usableAccountId(*id))
        return ArchiveError::invalid();
    return writeArchive(AccountWorkspace::root(), AccountWorkspace::defaults(), path);
}

bool usableAccountId(const QString& id) {
    return !id.isEmpty() && id.size() <= 200 && !id.startsWith(QLatin1Char('.')) &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.contains(QChar(0));
}

namespace {

struct Range {
    const char16_t* key;
    double lowest;
    double highest;
};

constexpr Range ranges[] = {
    {Preferences::desktopCompactWidth.key, 300, 10000},
    {Preferences::desktopCompactHeight.key, 110, 10000},
    {Preferences::desktopFontSize.key, 14, 32},
    {Preferences::desktopBackgroundOpacity.key, 0, 1},
    {Preferences::sidebarOpacity.key, 0, 1},
    {Preferences::captionSize.key, 1, 128},
    {Preferences::desktopCaptionCount.key, 2, 3},
};

/// The archive's preference dictionary when it holds only archived keys and every ranged key
/// a finite number within its range (a boolean counts as 0 or 1). Other values are taken as
/// they are, of any type the store keeps: a preference reads a value of a type it does not
/// read as its fallback, as it would one stored by another version. The values must also make
/// a preference file, so the store can write what it takes.
std::optional<QVariantMap> checkedPreferences(const QByteArray& bytes) {
    const std::optional<QVariant> decoded = PropertyList::decode(bytes);
    if (!decoded || decoded->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap values = decoded->toMap();
    const QStringList& allowed = Preferences::archivedKeys();
    for (auto it = values.begin(); it != values.end(); ++it)
        if (!allowed.contains(it.key()))
            return std::nullopt;
    if (!PropertyList::writeBinary(values))
        return std::nullopt;
    for (const Range& range : ranges) {
        const QVariant value = values.value(QString::fromUtf16(range.key));
        if (!value.isValid())
            continue;
        double number = 0;
        switch (value.typeId()) {
        case QMetaType::Bool:
            number = value.toBool() ? 1 : 0;
            break;
        case QMetaType::LongLong:
        case QMetaType::Double:
            number = value.toDouble();
            break;
        default:
            return std::nullopt;
        }
        if (!std::isfinite(number) || number < range.lowest || number > range.highest)
            return std::nullopt;
    }
    return values;
}

/// Checks every entry of the archive on its own: the shared limits, the path rule, no path
/// twice, the checksum, JSON or UTF-8 content, and lesson records that decode.
ArchiveResult<void> checkEntries(const QList<Entry>& entries) {
    qint64 total = 0;
    QSet<QString> seen;
    for (const Entry& entry : entries) {
        total += entry.data.size();
        if (total > ArchiveDocument::maxTotalBytes)
            return ArchiveError::invalid();
        if (!ArchiveDocument::validPath(entry.path))
            return ArchiveError::invalid();
        if (seen.contains(entry.path))
            return ArchiveError::invalid();
        seen.insert(entry.path);
        if (ArchiveDocument::checksum(entry.data) != entry.sha256)
            return ArchiveError::invalid();
        // A lesson file is read as a lesson, which checks its JSON on the way; every other
        // ".json" is checked as JSON, a draft as UTF-8.
        const bool lesson =
            entry.path.startsWith(ArchiveDocument::captionsFolder() + QLatin1Char('/')) &&
            entry.path.count(QLatin1Char('/')) == 1;
        if (lesson) {
            if (!Lesson::decode(entry.data))
                return ArchiveDocument::isJson(entry.data) ? ArchiveError::notLesson(entry.path)
                                                           : ArchiveError::notJson(entry.path);
        } else if (entry.path.endsWith(QLatin1String(".json"))) {
            if (!ArchiveDocument::isJson(entry.data))
                return ArchiveError::notJson(entry.path);
        } else if (!ArchiveDocument::isUtf8(entry.data)) {
            return ArchiveError::invalid();
        }
    }
    return {};
}

QString newName() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

/// The archive's values replace the archived keys of `store`; false when a write failed.
bool writePreferences(Defaults& store, const QVariantMap& values) {
    bool written = true;
    for (const QString& key : Preferences::archivedKeys())
        written = store.remove(key) && written;
    for (auto it = values.begin(); it != values.end() && written; ++it)
        written = store.set(it.key(), it.value()) && written;
    return written;
}

} // namespace

namespace {

// The import itself; `staging` is set once the working folder is named, so that the caller
// can name the account folder instead in what fails there.
ArchiveResult<void> importStaged(const QString& path, const ArchiveDisk& disk, QString& staging) {
    // Validation: nothing on disk or in the preferences changes.
    const std::optional<QString> id = AccountWorkspace::id();
    if (!id || !usableAccountId(*id))
        return ArchiveError::invalid();
    const QString root = AccountWorkspace::root();
    if (root != supportPath(QStringLiteral("Parvane/Accounts/")) + *id)
        return ArchiveError::invalid();

    ArchiveResult<ArchiveFiles::Type> kind = ArchiveFiles::typeOf(path);
    if (!kind)
        return kind.error();
    if (*kind != ArchiveFiles::Type::file)
        return ArchiveError::invalid();
    ArchiveDocument::Archive archive;
    {
        ArchiveResult<QByteArray> bytes =
            ArchiveFiles::read(path, ArchiveDocument::maxArchiveFileBytes);
        if (!bytes)
            return bytes.error().errorNumber() == EFBIG ? ArchiveError::invalid() : bytes.error();
        ArchiveResult<ArchiveDocument::Archive> decoded = ArchiveDocument::decode(*bytes);
        if (!decoded)
            return decoded.error();
        archive = std::move(decoded).value();
    } // the file's text goes before the folders are built
    if (archive.format != QLatin1String(ArchiveDocument::format) ||
        archive.version != ArchiveDocument::version ||
        archive.entries.size() > ArchiveDocument::maxEntries ||
        archive.preferences.size() > ArchiveDocument::maxPreferenceBytes)
        return ArchiveError::invalid();
    if (auto checked = checkEntries(archive.entries); !checked)
        return checked;
    const std::optional<QVariantMap> preferences = checkedPreferences(archive.preferences);
    if (!preferences)
        return ArchiveError::invalid();

    // Staging: the merged folder is built beside the account folder.
    const QString parent = root.left(root.lastIndexOf(QLatin1Char('/')));
    if (auto made = ArchiveFiles::makeFolders(parent); !made)
        return made;
    const ImportLock lock(parent, false);
    if (!lock.held())
        return ArchiveError::fileSystem(ArchiveError::Operation::write, root, EBUSY);
    staging = parent + QStringLiteral("/.import-") + newName();
    struct RemoveStaging {
        QString path;
        ~RemoveStaging() { ArchiveFiles::removeTree(path); }
    } removeStaging{staging};
    ArchiveResult<ArchiveFiles::Type> current = ArchiveFiles::typeOf(root);
    if (!current)
        return current.error();
    if (*current != ArchiveFiles::Type::folder && *current != ArchiveFiles::Type::missing)
        return ArchiveError::invalid(); // a link or a file where the folder belongs
    const bool hadFolder = *current == ArchiveFiles::Type::folder;
    const QString backupSnapshotName = QStringLiteral("preferences.plist");
    if (hadFolder) {
        // The backup's preference snapshot must not replace a file of the account's own.
        const QString own = root + QLatin1Char('/') + backupSnapshotName;
        auto existing = ArchiveFiles::typeOf(own);
        if (!existing)
            return existing.error();
        if (*existing != ArchiveFiles::Type::missing)
            return ArchiveError::fileSystem(ArchiveError::Operation::write, own, EEXIST);
    }

    QHash<QString, QString> paths; // merge key -> exact path
    QHash<QString, qint64> sizes;
    ArchiveResult<bool> sensitive = disk.caseSensitive(parent);
    if (!sensitive)
        return sensitive.error();
    const auto merge = [&](const QString& exact, qint64 size) {
        const QString key = *sensitive ? exact : exact.toCaseFolded();
        if (auto it = paths.constFind(key); it != paths.constEnd() && *it != exact)
            return false;
        paths.insert(key, exact);
        sizes.insert(key, size);
        return true;
    };
    if (hadFolder) {
        bool clash = false;
        auto walked = collect(root, [&](const QString& relative, const QByteArray& bytes) {
            clash = !merge(relative, bytes.size()) || clash;
            return ArchiveResult<void>();
        });
        if (!walked)
            return walked;
        if (clash)
            return ArchiveError::invalid();
    }
    for (const Entry& entry : archive.entries)
        if (!merge(entry.path, entry.data.size()))
            return ArchiveError::invalid();
    qint64 total = 0;
    for (const qint64 size : std::as_const(sizes))
        total += size;
    if (paths.size() > ArchiveDocument::maxEntries || total > ArchiveDocument::maxTotalBytes)
        return ArchiveError::invalid();

    if (hadFolder) {
        if (auto copied = disk.copyTree(root, staging); !copied)
            return copied;
    } else if (auto made = ArchiveFiles::makeFolders(staging); !made) {
        return made;
    }
    for (const Entry& entry : archive.entries) {
        ArchiveResult<bool> link = ArchiveFiles::linkOnPath(staging, entry.path);
        if (!link)
            return link.error();
        if (*link)
            return ArchiveError::invalid();
        const QString file = staging + QLatin1Char('/') + entry.path;
        if (auto made = ArchiveFiles::makeFolders(file.left(file.lastIndexOf(QLatin1Char('/'))));
            !made)
            return made;
        if (auto written = disk.writeFile(file, entry.data); !written)
            return written;
    }
    archive.entries.clear();
    ArchiveFiles::syncFileSystem(staging);

    // Backup and swap. The plan goes down first: from here on a start after a kill finishes
    // the import from what is on disk (see `recoverImports`).
    const QString backups = supportPath(QStringLiteral("Parvane/Backups"));
    if (auto made = ArchiveFiles::makeFolders(backups); !made)
        return made;
    Defaults store = AccountWorkspace::defaults();
    ArchiveResult<QByteArray> snapshot = preferenceData(store);
    if (!snapshot)
        return snapshot.error();
    QVariantMap previous;
    for (const QString& key : Preferences::archivedKeys())
        if (const QVariant value = store.object(key); value.isValid())
            previous.insert(key, value);

    ImportPlan plan;
    plan.account = *id;
    plan.backup = *id + QLatin1Char('-') + newName();
    plan.hadFolder = hadFolder;
    plan.preferences = archive.preferences;
    plan.snapshot = *snapshot;
    const ImportSwap swap{root, staging, backups + QLatin1Char('/') + plan.backup, hadFolder, disk};
    if (auto written = disk.writeFile(ImportPlan::path(staging), plan.encode()); !written)
        return written;
    ArchiveFiles::syncFileSystem(parent);
    // A failure from here puts the old folder back, with the plan turned round first so that a
    // kill while it is put back is undone too.
    const auto undo = [&] {
        plan.undo = true;
        disk.writeFile(ImportPlan::path(staging), plan.encode());
        swap.back(store, previous);
        QFile::remove(ImportPlan::path(staging));
    };

    if (hadFolder) {
        if (auto moved = disk.rename(root, swap.backup); !moved) {
            undo();
            return moved;
        }
        if (auto written = disk.writeFile(swap.snapshotPath(), *snapshot); !written) {
            undo();
            return written;
        }
    }
    if (auto moved = disk.rename(staging, root); !moved) {
        undo();
        return moved;
    }

    // Preferences: the archive's values replace the archived keys, or nothing changes.
    if (!disk.replacePreferences(store, *preferences)) {
        undo();
        return ArchiveError::preferences();
    }
    QFile::remove(ImportPlan::path(staging));
    return {};
}

} // namespace

ArchiveResult<void> importFile(const QString& path, const ArchiveDisk& disk) {
    QString staging;
    ArchiveResult<void> imported = importStaged(path, disk, staging);
    // The working folder is removed before anyone reads the error: it names the account
    // folder, where the files were to go.
    if (!imported && !staging.isEmpty())
        return imported.error().relocated(staging, AccountWorkspace::root());
    return imported;
}

void recoverImports(const ArchiveDisk& disk) {
    const QString parent = supportPath(QStringLiteral("Parvane/Accounts"));
    if (!ImportSwap::isFolder(parent))
        return;
    const ImportLock lock(parent, false);
    if (!lock.held())
        return; // an import runs in another process
    const QStringList names = QDir(parent).entryList({QStringLiteral(".import-*")},
                                                     QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
    const QString plan = QStringLiteral(".plan");
    for (const QString& name : names)
        if (!name.endsWith(plan) && !names.contains(name + plan))
            ArchiveFiles::removeTree(parent + QLatin1Char('/') + name); // killed while built

    const std::optional<QString> id = AccountWorkspace::id();
    const QString root = AccountWorkspace::root();
    if (!id || root != parent + QLatin1Char('/') + *id)
        return;
    for (const QString& name : names) {
        if (!name.endsWith(plan))
            continue;
        const QString planFile = parent + QLatin1Char('/') + name;
        const QString staging = planFile.chopped(plan.size());
        const ArchiveResult<QByteArray> bytes =
            ArchiveFiles::read(planFile, 4 * ArchiveDocument::maxPreferenceBytes + 4096);
        std::optional<ImportPlan> steps = bytes ? ImportPlan::decode(*bytes) : std::nullopt;
        if (!steps) {
            qWarning("An interrupted import's plan cannot be read; it is left at %s",
                     qPrintable(planFile));
            continue;
        }
        if (steps->account != *id)
            continue; // finished when its account is opened
        const ImportSwap swap{root, staging,
                              supportPath(QStringLiteral("Parvane/Backups/")) + steps->backup,
                              steps->hadFolder, disk};
        Defaults store = AccountWorkspace::defaults();
        const std::optional<QVariantMap> values = checkedPreferences(steps->preferences);
        const std::optional<QVariant> previous = PropertyList::decode(steps->snapshot);
        if (steps->undo || !values || !swap.forward(store, *values, steps->snapshot)) {
            steps->undo = true;
            disk.writeFile(planFile, steps->encode());
            swap.back(store, previous && previous->typeId() == QMetaType::QVariantMap
                                 ? std::optional<QVariantMap>(previous->toMap())
                                 : std::nullopt);
        }
        ArchiveFiles::removeTree(staging);
        QFile::remove(planFile);
    }
}

QString legacyFolder() {
    return supportPath(QStringLiteral("岚笺"));
}

QString claimMarker() {
    return supportPath(QStringLiteral("Parvane/legacy-claimed.json"));
}

bool canClaimLegacy() {
    const auto marker = ArchiveFiles::typeOf(claimMarker());
    if (!marker || *marker != ArchiveFiles::Type::missing)
        return false;
    const auto records = ArchiveFiles::typeOf(legacyFolder() + QStringLiteral("/字幕记录"));
    return records && *records != ArchiveFiles::Type::missing;
}

ArchiveResult<void> claimLegacy(const ArchiveDisk& disk) {
    const std::optional<QString> id = AccountWorkspace::id();
    if (!canClaimLegacy() || !id)
        return ArchiveError::invalid();
    const QString folder = supportPath(QStringLiteral("Parvane"));
    if (auto made = ArchiveFiles::makeFolders(folder); !made)
        return made.error();

    // Of two claims at once only one holds the lock; the other finds the marker or the lock.
    const QString lockPath = folder + QStringLiteral("/legacy-claim.lock");
    const int lock = ::open(QFile::encodeName(lockPath).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return writeFailure(lockPath);
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // closing releases the lock
    } unlock{lock};
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return ArchiveError::busy();
    if (!canClaimLegacy())
        return ArchiveError::invalid();

    QString temporaryFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (temporaryFolder.isEmpty())
        temporaryFolder = folder;
    const QString temporary = temporaryFolder + QStringLiteral("/parvane-legacy-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                              QStringLiteral(".json");
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{temporary};

    // The marker goes first: a claim that cannot write it has imported nothing. A failure
    // after it removes it again, so the data can be claimed once more.
    const double claimedAt = Clock::current()->now().unixSeconds();
    const QJsonObject marker{{QStringLiteral("account"), *id},
                             {QStringLiteral("claimedAt"), claimedAt}};
    if (auto created =
            disk.createFile(claimMarker(), QJsonDocument(marker).toJson(QJsonDocument::Compact));
        !created)
        return created;
    struct RemoveMarker {
        bool keep = false;
        ~RemoveMarker() {
            if (!keep)
                QFile::remove(claimMarker());
        }
    } removeMarker;
    if (auto written = writeArchive(legacyFolder(), Defaults::standard(), temporary); !written)
        return written;
    if (auto imported = importFile(temporary, disk); !imported)
        return imported;
    removeMarker.keep = true;
    return {};
}

} // namespace LocalAccountArchive

} // namespace parvane
