/*
 * Gives the archive tests a signed-in account in a temporary home, ways to fill its folder and
 * store, and ways to capture both for comparison. put, picture and values work on whole states, so
 * a test can take one before an operation and compare it afterwards. entry and document build an
 * archive as JSON, which a test may spoil in one field before archiveFile writes it out for an
 * import. The accessors ask AccountWorkspace on each call, so after activate they refer to the
 * newly active account.
 */
#pragma once

#include "account/LocalAccountArchive.h"
#include "platform/Defaults.h"
#include "platform/PropertyList.h"
#include "records/Lesson.h"
#include "support/TemporaryHome.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUuid>
#include <gtest/gtest.h>

namespace parvane::testing {

// One text serves many causes, so tests that expect it cannot tell from it which rule was broken.
inline const QString archiveErrorText =
    QStringLiteral("资料文件无效、过大或版本不兼容。原有资料未被覆盖。");

/// A temporary home with one signed-in account and helpers to fill its folder, take
/// byte-exact pictures of folders and stores, and build archives by hand.
class ArchiveFixture : public ::testing::Test {
protected:
    // Only activates the account and does not configure it, so the one-time defaults are not
    // applied and the store holds just what a test sets.
    ArchiveFixture() { activate(QStringLiteral("6F1C2B3A-0000-4000-8000-00000000A11C")); }

    void activate(const QString& id) { AccountWorkspace::activate(id); }
    QString root() const { return AccountWorkspace::root(); }
    Defaults store() const { return AccountWorkspace::defaults(); }
    QString support() const { return AccountWorkspace::applicationSupport(); }

    // Creates missing parent folders and replaces an existing file. The assertion leaves this
    // helper alone; the calling test goes on with the failure recorded.
    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(bytes);
    }
    void put(const QString& relative, const QByteArray& bytes) {
        write(root() + "/" + relative, bytes);
    }
    // A missing or unreadable file gives the same empty result as an empty one.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Encoded by Lesson itself, so the bytes pass the import's check that files directly in 字幕记录
    // are lessons.
    static QByteArray lessonBytes(int captions = 2) {
        Lesson lesson = Lesson::make(QStringLiteral("物理"), QStringLiteral("英式英语 → 简体中文"));
        for (int i = 0; i < captions; ++i)
            lesson.captions.append(
                Caption::make(QStringLiteral("Force is mass times acceleration %1").arg(i),
                              QStringLiteral("力等于质量乘以加速度 %1").arg(i)));
        return lesson.encode();
    }
    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

    /// A workspace with lessons, a summary, a follow-up with its draft and a word book.
    void fillWorkspace() {
        put("字幕记录/" + uuid() + ".json", lessonBytes());
        put("字幕记录/" + uuid() + ".json", lessonBytes(5));
        put("字幕记录/摘要/" + uuid() + ".json", R"({"title":"摘要 / Summary","lessonIDs":[]})");
        const QString followUp = uuid();
        put("字幕记录/摘要/追问/" + followUp + ".json", R"([{"role":"user","text":"为什么？"}])");
        // The draft shares its name with the follow-up above; only the extension differs.
        put("字幕记录/摘要/追问/" + followUp + ".draft", "还没写完的问题");
        put("单词本/词条.json", R"({"folders":[],"entries":[{"word":"force"}]})");
    }

    /// Values of every stored type under archived keys.
    void fillPreferences() {
        Defaults s = store();
        s.set(Preferences::translationEngine.name(), QStringLiteral("local"));
        // Whole numbers are stored as qint64 and not int, because the round-trip test compares the
        // meta type of each value as well as the value.
        s.set(Preferences::captionDefaultsVersion.name(), QVariant::fromValue(qint64(31)));
        s.set(Preferences::sidebarCollapsed.name(), true);
        s.set(Preferences::sidebarOpacity.name(), 0.75);
        s.set(Preferences::desktopCaptionCount.name(), QVariant::fromValue(qint64(2)));
        s.set(Preferences::weeklyTimetable.name(), QByteArray(R"([{"title":"Maths"}])"));
        s.set(Preferences::keywordText.name(), QStringLiteral("photosynthesis, 力"));
        s.set(Preferences::voiceZhCN.name(), QVariantList{QStringLiteral("a"), qint64(1)});
        s.set(Preferences::captureMicrophoneUID.name(), QVariantMap{{QStringLiteral("k"), 2.5}});
        s.set(Preferences::voiceEnGB.name(), QVariant::fromValue(Date{789012345.5}));
        // The archive does not carry this key. The round-trip test removes it from the values it
        // expects in the second account.
        s.set(Preferences::desktopDefaultsVersion.name(), QVariant::fromValue(qint64(65)));
    }

    /// Every entry below `folder`, links included and not followed: path -> content (a link
    /// as "-> target", a folder as "/").
    static QMap<QString, QByteArray> picture(const QString& folder) {
        QMap<QString, QByteArray> result;
        // Hidden is needed for names that start with a dot, and System for broken links and
        // special files. Without FollowSymlinks the walk does not enter linked folders.
        QDirIterator it(folder,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString relative = QDir(folder).relativeFilePath(info.filePath());
            // Links are tested first because isDir follows them: a link to a folder would
            // otherwise be recorded as a folder.
            if (info.isSymLink())
                result.insert(relative, "-> " + QFile::encodeName(info.symLinkTarget()));
            else if (info.isDir())
                result.insert(relative, "/");
            else
                result.insert(relative, read(info.filePath()));
        }
        return result;
    }

    /// The archived values of the store with their types.
    QVariantMap values() const {
        QVariantMap result;
        const Defaults s = store();
        for (const QString& key : s.keys())
            result.insert(key, s.object(key));
        return result;
    }

    /// An archive document written by hand, so that any field can be wrong.
    static QJsonObject entry(const QString& path, const QByteArray& data) {
        // The checksum is taken from the same data, so the entry is consistent until a test
        // changes a field.
        return QJsonObject{{"path", path},
                           {"data", QString::fromLatin1(data.toBase64())},
                           {"sha256", ArchiveDocument::checksum(data)}};
    }
    // The result is dereferenced unchecked, so the values must be ones a property list can hold.
    static QByteArray preferencesOf(const QVariantMap& values) {
        return *PropertyList::writeBinary(values);
    }
    // With no preferences given it carries an encoded empty dictionary, so document({}) is a
    // complete archive that would clear the store.
    static QJsonObject document(const QJsonArray& entries,
                                const QByteArray& preferences = preferencesOf({})) {
        return QJsonObject{{"format", "ParvaneLocalArchive"},
                           {"version", 1},
                           {"exportedAt", 788000000.25},
                           {"entries", entries},
                           {"preferences", QString::fromLatin1(preferences.toBase64())}};
    }
    // The default name is the same each time, so a second call replaces the first archive. Tests
    // that need two at once pass a name.
    QString archiveFile(const QByteArray& bytes, const QString& name = "archive.json") {
        const QString path = home.path() + "/" + name;
        write(path, bytes);
        return path;
    }
    QString archiveFile(const QJsonObject& object) {
        return archiveFile(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }

    QStringList backups() const {
        return QDir(support() + "/Parvane/Backups").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The staging names start with a dot, so without the Hidden filter this list would be empty
    // even when folders were left behind.
    QStringList stagingFolders() const {
        return QDir(support() + "/Parvane/Accounts")
            .entryList({".import-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Members are built before the constructor body runs, so the home is in place when the body
    // activates the account, though it is declared last.
    support::TemporaryHome home;
};

} // namespace parvane::testing
