// An import killed at any of its steps: the next start (which recovers what the import left)
// shows the old workspace or the imported one, whole, with the matching preferences, and no
// working copies remain.
#include "ArchiveFixture.h"

#include <QProcess>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace parvane;
using namespace parvane::testing;

namespace {

// The child processes are given this id, so it has to name the account whose folder root() shows;
// otherwise the comparisons would look at a folder the import never touched.
const QString accountId = QStringLiteral("6F1C2B3A-0000-4000-8000-00000000A11C");

// The import runs in a child process, so these helpers judge it only by the files it leaves, and
// rebuild those files between runs.
class InterruptedImport : public ArchiveFixture {
protected:
    /// What a start finds: the account folder and the archived preference values on disk.
    struct Workspace {
        // Relative path to file bytes; a folder has "/" as its value, so empty folders count in a
        // comparison too.
        QMap<QString, QByteArray> folder;
        // A key that the file lacks is absent here rather than null.
        QVariantMap values;
    };
    // Reads the preference file itself, so that only what reached the disk counts. A file that
    // gives no dictionary yields no values instead of a failure.
    Workspace onDisk() const {
        Workspace now{picture(root()), {}};
        const auto stored = PropertyList::readBinaryDictionary(read(store().filePath()));
        for (const QString& key : Preferences::archivedKeys())
            if (stored && stored->contains(key))
                now.values.insert(key, stored->value(key));
        return now;
    }
    /// Everything an import leaves beside the account folder: working folders and plans.
    QStringList leftovers() const {
        // The names begin with a dot, so QDir::Hidden is needed to see them. The lock file
        // .import.lock has no dash after "import" and does not match.
        return QDir(support() + "/Parvane/Accounts")
            .entryList({".import-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // Clears the folder, the backups and the leftovers before writing, so nothing from the last
    // run mixes with the old state. With an empty folder map nothing is created and the account
    // folder stays absent.
    void restore(const Workspace& was, const QByteArray& preferenceFile) {
        QDir(root()).removeRecursively();
        QDir(support() + "/Parvane/Backups").removeRecursively();
        for (const QString& name : leftovers())
            QDir(support() + "/Parvane/Accounts/" + name).removeRecursively();
        for (auto it = was.folder.begin(); it != was.folder.end(); ++it)
            if (it.value() == "/")
                QDir().mkpath(root() + "/" + it.key());
            else
                put(it.key(), it.value());
        // The original bytes go back, not the values of Workspace, so keys outside archivedKeys()
        // return as well.
        write(store().filePath(), preferenceFile);
    }

    // The defaults stand for a run that did not start or did not end in time: neither killed nor
    // exit code 0, so it fails the assertions of a cut run and of a full one.
    struct Run {
        bool killed = false;
        int exitCode = -1;
        QStringList steps;
    };
    static Run killer(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(IMPORT_KILLER), arguments);
        Run run;
        if (!process.waitForFinished(30000))
            return run;
        // QProcess reports death by a signal as CrashExit; a plain non-zero exit is no kill. The
        // exit code means something only when this is false.
        run.killed = process.exitStatus() == QProcess::CrashExit;
        run.exitCode = process.exitCode();
        for (const QByteArray& line : process.readAllStandardOutput().split('\n'))
            if (line.startsWith("step "))
                run.steps.append(QString::fromUtf8(line));
        return run;
    }
};

// The parameter says whether the account has a folder before the import, and so whether a backup
// is due afterwards.
class KilledImport : public InterruptedImport, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledImport, TheNextStartShowsTheOldOrTheImportedWorkspaceWhole) {
    const bool hadFolder = GetParam();
    if (hadFolder) {
        put("字幕记录/" + uuid() + ".json", lessonBytes());
        put("单词本/词条.json", "{\"current\":true}");
        put(".hidden", "kept");
    }
    // Both values differ from the archive's 30 and false, so a run that applied just one of them
    // matches neither the old nor the imported values.
    store().set(Preferences::captionSize.name(), 24.0);
    store().set(Preferences::keepHistory.name(), true);
    const QString archive =
        archiveFile(document({entry("单词本/词条.json", "{\"new\":1}"),
                              entry("字幕记录/" + uuid() + ".json", lessonBytes(3))},
                             preferencesOf({{"captionSize", 30.0}, {"keepHistory", false}})));
    const Workspace old = onDisk();
    const QByteArray oldFile = read(store().filePath());

    // Left to end, the import counts its steps and gives the imported workspace.
    const Run whole = killer({"import", accountId, archive, "-1", "before"});
    ASSERT_FALSE(whole.killed);
    ASSERT_EQ(whole.exitCode, 0);
    const Workspace imported = onDisk();
    // Were the two states equal, the comparisons in the loop would pass whatever a cut did.
    ASSERT_NE(imported.folder, old.folder);
    ASSERT_NE(imported.values, old.values);
    // Index of the last step ending in .plan. If it is 3, cuts at 0 to 2 and "before" 3 must show
    // the old workspace; "during" 3 and later cuts must show the imported one.
    qsizetype planStep = -1;
    for (qsizetype i = 0; i < whole.steps.size(); ++i)
        if (whole.steps[i].endsWith(".plan"))
            planStep = i;
    // Left at -1, the index would make every cut count as finished.
    ASSERT_GE(planStep, 0) << qPrintable(whole.steps.join('\n'));
    restore(old, oldFile);

    for (const QString how : {"before", "during"}) {
        for (qsizetype step = 0; step < whole.steps.size(); ++step) {
            SCOPED_TRACE(qPrintable(how + " " + whole.steps[step]));
            // The number picks the same step as in the full run only because each round starts
            // from the restored workspace.
            const Run cut = killer({"import", accountId, archive, QString::number(step), how});
            ASSERT_TRUE(cut.killed);
            // Recovery runs in a fresh process, so it has nothing but the disk to go by.
            const Run start = killer({"recover", accountId});
            ASSERT_FALSE(start.killed);
            EXPECT_EQ(start.exitCode, 0);

            // Once its plan is down the import is finished; before, it never happened.
            const bool finished = step > planStep || (step == planStep && how == "during");
            const Workspace now = onDisk();
            EXPECT_EQ(now.folder, finished ? imported.folder : old.folder);
            EXPECT_EQ(now.values, finished ? imported.values : old.values);
            EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(' '));
            const QStringList kept = backups();
            if (finished && hadFolder) {
                ASSERT_EQ(kept.size(), 1);
                // The backup holds the old folder plus one file of preferences. Taking that entry
                // out first checks that it is there and lets the rest be compared with the old
                // folder exactly.
                QMap<QString, QByteArray> backup =
                    picture(support() + "/Parvane/Backups/" + kept.first());
                EXPECT_TRUE(backup.remove("preferences.plist")) << "the old values beside it";
                EXPECT_EQ(backup, old.folder);
            } else {
                EXPECT_TRUE(kept.isEmpty()) << qPrintable(kept.join(' '));
            }
            // Without this the backup and the imported files of one cut would be taken for results
            // of the next.
            restore(old, oldFile);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Accounts, KilledImport, ::testing::Bool(), [](const auto& info) {
    return info.param ? "WithAFolder" : "WithoutAFolderYet";
});

// What a start finds beside the account folder and does with it.
TEST_F(InterruptedImport, AStartRemovesOnlyWhatNoImportWillFinish) {
    const QString accounts = support() + "/Parvane/Accounts/";
    put("单词本/词条.json", "{\"current\":true}");
    // The staged text differs from the current one, so a recovery that moved it into the account
    // would show in the folder comparison.
    const auto folderWithFile = [&](const QString& name) {
        write(accounts + name + "/单词本/词条.json", "{\"staged\":1}");
    };
    struct Row {
        const char* name;
        QString plan; ///< the plan's bytes beside the working folder, or none
        bool kept;
    };
    // Every field is filled in, so this row turns on the account, which is not the one under test,
    // and not on a broken plan.
    const QByteArray otherPlan =
        QJsonDocument(
            QJsonObject{{"account", "7A000000-0000-4000-8000-000000000002"},
                        {"backup", "7A000000-0000-4000-8000-000000000002-X"},
                        {"hadFolder", true},
                        {"preferences", QString::fromLatin1(preferencesOf({}).toBase64())},
                        {"snapshot", QString::fromLatin1(preferencesOf({}).toBase64())},
                        {"undo", false}})
            .toJson();
    // A null plan means no plan file is written. The last row is JSON cut off after its first key,
    // so whose import it was cannot be told and both entries must stay.
    const Row rows[] = {
        {"a working folder without a plan", QString(), false},
        {"another account's import", QString::fromUtf8(otherPlan), true},
        {"a plan that cannot be read", QStringLiteral("{\"account\":"), true},
    };
    for (const Row& row : rows) {
        const Workspace before = onDisk();
        const QString staging = ".import-" + uuid();
        folderWithFile(staging);
        if (!row.plan.isNull())
            write(accounts + staging + ".plan", row.plan.toUtf8());
        LocalAccountArchive::recoverImports();
        EXPECT_EQ(QFileInfo::exists(accounts + staging), row.kept) << row.name;
        // A plan can be expected only in the rows that wrote one.
        EXPECT_EQ(QFileInfo::exists(accounts + staging + ".plan"), row.kept && !row.plan.isNull())
            << row.name;
        const Workspace after = onDisk();
        EXPECT_EQ(after.folder, before.folder) << row.name;
        EXPECT_EQ(after.values, before.values) << row.name;
        // Kept entries are cleared here, so the next row meets only its own.
        QDir(accounts + staging).removeRecursively();
        QFile::remove(accounts + staging + ".plan");
    }
}

// While one process imports, another neither imports nor takes its working folder for stale.
TEST_F(InterruptedImport, AnImportInAnotherProcessIsLeftAlone) {
    fillWorkspace();
    const QString accounts = support() + "/Parvane/Accounts/";
    // O_CREAT because no import has run in this test to make the lock file.
    const int lock = ::open(QFile::encodeName(accounts + ".import.lock").constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // A second open file description holds the lock as another process would.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // This folder has no plan, the very case a start removes when no lock is held, so only the
    // lock can explain that it survives.
    const QString staging = accounts + ".import-" + uuid();
    write(staging + "/单词本/词条.json", "{\"staged\":1}");
    const Workspace before = onDisk();

    LocalAccountArchive::recoverImports();
    EXPECT_TRUE(QFileInfo::exists(staging));
    const auto imported = LocalAccountArchive::importFile(
        archiveFile(document({entry("单词本/词条.json", "{\"new\":1}")})));
    // The import has to fail at once: this same thread holds the lock, so waiting for it would
    // never end.
    EXPECT_FALSE(imported.ok());
    const Workspace after = onDisk();
    EXPECT_EQ(after.folder, before.folder);
    EXPECT_EQ(after.values, before.values);

    ::close(lock);
    // Closing the only descriptor released the lock, so the same folder now counts as abandoned.
    LocalAccountArchive::recoverImports();
    EXPECT_FALSE(QFileInfo::exists(staging));
}

} // namespace
