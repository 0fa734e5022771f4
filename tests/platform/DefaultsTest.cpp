#include "platform/Defaults.h"

#include "support/TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace parvane;

namespace {

struct TypedCase {
    const char* name;
    QVariant value;
    const char* probeType; // what a new process reads back
    QString probeValue;
};

std::vector<TypedCase> typedCases() {
    return {
        {"string", QStringLiteral("zh-Hant 繁體"), "QString", QStringLiteral("[\"zh-Hant 繁體\"]")},
        {"integer", QVariant::fromValue(qint64(65)), "qlonglong", QStringLiteral("[65]")},
        {"negative integer", QVariant::fromValue(qint64(-7)), "qlonglong", QStringLiteral("[-7]")},
        {"large integer", QVariant::fromValue(qint64(1) << 40), "qlonglong",
         QStringLiteral("[1099511627776]")},
        {"real", 0.35, "double", QStringLiteral("[0.35]")},
        {"whole real", 680.0, "double", QStringLiteral("[680]")},
        {"boolean", false, "bool", QStringLiteral("[false]")},
        {"data", QByteArray("[{\"id\":1}]"), "QByteArray",
         QStringLiteral("[\"[{\\\"id\\\":1}]\"]")},
        {"array", QVariantList{QStringLiteral("a"), qint64(2), true}, "QVariantList",
         QStringLiteral("[[\"a\",2,true]]")},
        {"dictionary", QVariantMap{{"w", 1.5}, {"n", QStringLiteral("x")}}, "QVariantMap",
         QStringLiteral("[{\"n\":\"x\",\"w\":1.5}]")},
        {"date", QVariant::fromValue(Date{788918400.25}), "date",
         QStringLiteral("788918400.250000")},
    };
}

QString probe(const QString& suite, const QString& key) {
    QProcess process;
    process.start(QStringLiteral(DEFAULTS_PROBE), {suite, key});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(Defaults, ValuesKeepTheirTypeAcrossStoresReloadsAndProcesses) {
    support::TemporaryHome home;
    Defaults writer = *Defaults::suite(QStringLiteral("Parvane.account.A"));
    Defaults reader = *Defaults::suite(QStringLiteral("Parvane.account.A"));
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writer.set(QString::fromLatin1(c.name), c.value));
        const QVariant seen = reader.object(QString::fromLatin1(c.name));
        EXPECT_EQ(seen.metaType(), c.value.metaType());
        if (c.value.metaType() == QMetaType::fromType<Date>())
            EXPECT_EQ(seen.value<Date>(), c.value.value<Date>());
        else
            EXPECT_EQ(seen, c.value);
    }

    Defaults::resetForTesting(); // the next open reads the file again
    Defaults reopened = *Defaults::suite(QStringLiteral("Parvane.account.A"));
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reopened.object(QString::fromLatin1(c.name)).metaType(), c.value.metaType());
        const QString printed =
            probe(QStringLiteral("Parvane.account.A"), QString::fromLatin1(c.name));
        EXPECT_EQ(printed, QString::fromLatin1(c.probeType) + QLatin1Char(' ') + c.probeValue);
    }
}

TEST(Defaults, SuitesAreSeparateAndTheStandardStoreIsItsOwn) {
    support::TemporaryHome home;
    Defaults a = *Defaults::suite(QStringLiteral("Parvane.account.A"));
    Defaults b = *Defaults::suite(QStringLiteral("Parvane.account.B"));
    a.setString(QStringLiteral("k"), QStringLiteral("a"));
    EXPECT_FALSE(b.contains(QStringLiteral("k")));
    EXPECT_FALSE(Defaults::standard().contains(QStringLiteral("k")));
    EXPECT_TRUE(Defaults::standard().isStandard());
    EXPECT_FALSE(a.isStandard());
    EXPECT_EQ(probe(QStringLiteral("-"), QStringLiteral("k")), QStringLiteral("absent"));
}

TEST(Defaults, NamesThatAreNotOneFileNameAreRefused) {
    for (const char* name : {"", ".", "..", "a/b", "../x", "Parvane"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Defaults::suite(QString::fromUtf8(name)).has_value());
    }
    EXPECT_TRUE(
        Defaults::suite(QStringLiteral("Parvane.account.E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
}

TEST(Defaults, EveryStoreObjectOfASuiteSharesOneChangeSignal) {
    support::TemporaryHome home;
    Defaults one = *Defaults::suite(QStringLiteral("S"));
    Defaults two = *Defaults::suite(QStringLiteral("S"));
    Defaults other = *Defaults::suite(QStringLiteral("T"));
    ASSERT_EQ(one.notifier(), two.notifier());
    QSignalSpy spy(one.notifier(), &DefaultsNotifier::changed);
    QSignalSpy otherSpy(other.notifier(), &DefaultsNotifier::changed);
    two.setBoolean(QStringLiteral("autoFollow"), false);
    two.remove(QStringLiteral("autoFollow"));
    two.remove(QStringLiteral("never-set")); // nothing changes, nothing is announced
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("autoFollow"));
    EXPECT_EQ(otherSpy.count(), 0);
}

TEST(Defaults, ReadersConvertLikeAPreferenceStore) {
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    store.setString(QStringLiteral("text42"), QStringLiteral("42"));
    store.setString(QStringLiteral("yes"), QStringLiteral("YES"));
    store.setReal(QStringLiteral("real"), 20.9);
    store.setInteger(QStringLiteral("int"), 3);
    struct Row {
        const char* key;
        qint64 integer;
        double real;
        bool boolean;
    };
    const Row rows[] = {
        {"missing", 0, 0.0, false}, {"text42", 42, 42.0, true}, {"yes", 0, 0.0, true},
        {"real", 20, 20.9, true},   {"int", 3, 3.0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(store.integer(QString::fromLatin1(row.key)), row.integer);
        EXPECT_DOUBLE_EQ(store.real(QString::fromLatin1(row.key)), row.real);
        EXPECT_EQ(store.boolean(QString::fromLatin1(row.key)), row.boolean);
    }
    EXPECT_FALSE(store.string(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(store.data(QStringLiteral("int")).has_value());
    EXPECT_FALSE(store.date(QStringLiteral("int")).has_value());
}

TEST(Defaults, FileAndFolderAreOwnerOnly) {
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    store.setInteger(QStringLiteral("k"), 1);
    const QFileInfo file(store.filePath());
    ASSERT_TRUE(file.exists());
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(file.permissions() & groupOrOther);
    const QFileInfo folder(file.absolutePath());
    EXPECT_TRUE(folder.permissions().testFlag(QFileDevice::ExeOwner));
    EXPECT_FALSE(folder.permissions() & groupOrOther);
}

TEST(Defaults, AnUnreadableFileGivesAnEmptyStoreAndIsNotTrustedAsValues) {
    support::TemporaryHome home;
    QDir().mkpath(home.configHome() + "/Parvane");
    QFile file(home.configHome() + "/Parvane/S.plist");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bplist00 this is not a property list");
    file.close();
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("v")));
    Defaults::resetForTesting();
    EXPECT_EQ(Defaults::suite(QStringLiteral("S"))->string(QStringLiteral("k")),
              QStringLiteral("v"));
}

TEST(Defaults, AFailedWriteKeepsTheValueAndTheFileAlreadyStored) {
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    ASSERT_TRUE(store.setString(QStringLiteral("kept"), QStringLiteral("on disk")));
    // Make the atomic replacement impossible, also for root: the file's folder becomes
    // unusable because the path of the temporary file is taken by a directory tree.
    const QString path = store.filePath();
    const QString moved = path + ".bak";
    ASSERT_TRUE(QFile::rename(path, moved));
    ASSERT_TRUE(QDir().mkpath(path + "/blocked"));
    EXPECT_FALSE(store.setString(QStringLiteral("new"), QStringLiteral("only in memory")));
    EXPECT_EQ(store.string(QStringLiteral("new")), QStringLiteral("only in memory"));
    QDir(path).removeRecursively();
    ASSERT_TRUE(QFile::rename(moved, path));
    Defaults::resetForTesting();
    EXPECT_EQ(Defaults::suite(QStringLiteral("S"))->string(QStringLiteral("kept")),
              QStringLiteral("on disk"));
}

TEST(Defaults, WritesFromAnotherThreadAreSeenAndAnnouncedOnTheMainThread) {
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    QSignalSpy spy(store.notifier(), &DefaultsNotifier::changed);
    std::thread worker([] {
        Defaults inThread = *Defaults::suite(QStringLiteral("S"));
        for (int i = 0; i < 50; ++i)
            inThread.setInteger(QStringLiteral("counter"), i);
    });
    for (int i = 0; i < 50; ++i)
        (void)store.integer(QStringLiteral("counter"));
    worker.join();
    EXPECT_EQ(store.integer(QStringLiteral("counter")), 49);
    EXPECT_TRUE(spy.wait(1000) || spy.count() > 0);
    EXPECT_EQ(spy.count(), 50);
}
