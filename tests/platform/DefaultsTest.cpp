/*
 * Exercises the preference store and the property list code under it, with temporary homes in
 * place of the user's own. Values go in through one store object and are checked through another,
 * after a reload from disk, or by a separate probe process. Loaded suites are shared within the
 * process, so `resetForTesting` has to come before any step that means to read the file again.
 * Damaged and extreme files are built object by object, and the property list tests use the same
 * builder to reach the limits exactly.
 */
#include "platform/Defaults.h"

#include "BinaryPlistBuilder.h"
#include "platform/PropertyList.h"
#include "support/TemporaryHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace parvane;

namespace {

// One value and what the probe should print for it: `probeType`, a space, then `probeValue`. The
// name also serves as the key.
struct TypedCase {
    const char* name;
    QVariant value;
    const char* probeType; // what a new process reads back
    QString probeValue;
};

std::vector<TypedCase> typedCases() {
    // Apart from the date, the probe prints a value as a JSON array of one element. Some rows
    // guard against a type that slips: 680.0 has no fraction but must stay a real, and 1 << 40 is
    // 1099511627776, too large for 32 bits. The date's .25 is exact in binary, so its printed
    // decimals are exact too.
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

// Reads one key in a new process, which shares nothing with this one but the files and the
// environment. The result is the trimmed output, "absent" for a key without a value. `exitCode`
// becomes -1 if the process crashed or ran out of time, so a crash is told apart from an ordinary
// exit.
QString probe(const QString& suite, const QString& key, int* exitCode = nullptr) {
    QProcess process;
    process.start(QStringLiteral(DEFAULTS_PROBE), {suite, key});
    const bool finished = process.waitForFinished(support::workCeilingMs);
    if (exitCode)
        *exitCode =
            finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

using test::BinaryPlistBuilder;

// A suite file holding one dictionary {key: value}, the value made by `value`.
QByteArray oneEntry(const QString& key, const std::function<int(BinaryPlistBuilder&)>& value) {
    BinaryPlistBuilder plist;
    // Objects refer to each other by index, so the key and the value are added before the
    // dictionary. With a plain integer as value the key is object 0, the integer 1 and the
    // dictionary 2, which is also the root.
    const int k = plist.utf16(key);
    const int v = value(plist);
    return plist.build(plist.dictionary({k}, {v}));
}

// `file` is the complete content of a suite file, written to disk unchanged.
struct HostileCase {
    const char* name;
    QByteArray file;
};

// Some of these break the format, such as the trailer made of 0xFF bytes. Others follow it but
// would cost a simple reader its stack, its time or part of a text. The store has to treat them
// all alike.
std::vector<HostileCase> hostileCases() {
    return {
        {"a text holding a NUL and a non-ASCII character",
         oneEntry(QStringLiteral("captionTheme"),
                  [](BinaryPlistBuilder& p) {
                      // Three UTF-16 units with the NUL in the middle: code that stops at the
                      // first NUL would see a length of 1 where the object states 3.
                      return p.utf16(QStringLiteral("夜") + QChar(0) + QStringLiteral("间"));
                  })},
        {"a key holding a NUL and a non-ASCII character",
         oneEntry(QStringLiteral("ké") + QChar(0) + QStringLiteral("y"),
                  [](BinaryPlistBuilder& p) { return p.integer(1); })},
        {"an ASCII text holding a NUL",
         oneEntry(QStringLiteral("k"),
                  [](BinaryPlistBuilder& p) { return p.ascii(QByteArray("a\0b", 3)); })},
        {"arrays nested 50,000 deep", oneEntry(QStringLiteral("k"),
                                               [](BinaryPlistBuilder& p) {
                                                   // Every turn wraps the array before it, so the file
                                                   // grows by one small object a level, while a reader
                                                   // that recurses would go 50,000 calls deep.
                                                   int inner = p.array({});
                                                   for (int i = 0; i < 50000; ++i)
                                                       inner = p.array({inner});
                                                   return inner;
                                               })},
        {"arrays sharing their children 24 levels deep",
         oneEntry(QStringLiteral("k"),
                  [](BinaryPlistBuilder& p) {
                      // Each level names the one below twice. The value takes only 26 objects, yet
                      // a reader that follows every reference reaches the lowest array 2^24 =
                      // 16,777,216 times.
                      int inner = p.array({p.integer(7)});
                      for (int i = 0; i < 24; ++i)
                          inner = p.array({inner, inner});
                      return inner;
                  })},
        {"one array referring to itself", oneEntry(QStringLiteral("k"),
                                                   [](BinaryPlistBuilder& p) {
                                                       // the array is the next object
                                                       return p.array({p.integer(0) + 1});
                                                   })},
        {"a date beyond the stored range", oneEntry(QStringLiteral("k"),
                                                    [](BinaryPlistBuilder& p) {
                                                        QByteArray date(9, '\0');
                                                        date[0] = char(0x33);
                                                        // 1e300 is an ordinary finite double, so the object
                                                        // is well formed and only its size is out of range.
                                                        const double seconds = 1e300;
                                                        quint64 bits = 0;
                                                        std::memcpy(&bits, &seconds, sizeof bits);
                                                        qToBigEndian(bits, date.data() + 1);
                                                        return p.add(date);
                                                    })},
        {"a trailer pointing outside the file", QByteArray("bplist00") + QByteArray(40, '\xff')},
        {"an empty file", QByteArray()},
        {"a property list whose root is not a dictionary",
         [] {
             // The file is a sound property list, but a suite needs keys and values at the top,
             // and an array has no keys.
             BinaryPlistBuilder p;
             return p.build(p.array({}));
         }()},
    };
}

// Makes the folder itself, since no store may have written there yet. It returns nothing because
// ASSERT_TRUE needs a void function; a failed assertion leaves this helper but not the test that
// called it. The bytes reach the disk when `file` is destroyed at the end.
void writeSuiteFile(const support::TemporaryHome& home, const QString& suite,
                    const QByteArray& bytes) {
    QDir().mkpath(home.configHome() + "/Parvane");
    QFile file(home.configHome() + "/Parvane/" + suite + ".plist");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Defaults, ValuesKeepTheirTypeAcrossStoresReloadsAndProcesses) {
    support::TemporaryHome home;
    Defaults writer = *Defaults::suite(QStringLiteral("Parvane.account.A"));
    // Both objects are open before the first write, so `reader` must see each value without any
    // reload.
    Defaults reader = *Defaults::suite(QStringLiteral("Parvane.account.A"));
    for (const TypedCase& c : typedCases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writer.set(QString::fromLatin1(c.name), c.value));
        const QVariant seen = reader.object(QString::fromLatin1(c.name));
        // The type is compared on its own because QVariant calls numbers of different types equal:
        // 680 as an integer would match 680.0.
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
        // The probe reads the file afresh, so this also shows that the value was written and not
        // just kept in memory.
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
    // "-" asks the probe for the standard store.
    EXPECT_EQ(probe(QStringLiteral("-"), QStringLiteral("k")), QStringLiteral("absent"));
}

TEST(Defaults, NamesThatAreNotOneFileNameAreRefused) {
    // A suite name becomes a file name in one folder, so empty text, dots alone and anything with
    // a slash would point elsewhere. "Parvane" is refused although it is a plain name.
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
    // The signal belongs to the suite: both objects hand out the same notifier, so a listener on
    // one hears changes made through the other.
    ASSERT_EQ(one.notifier(), two.notifier());
    QSignalSpy spy(one.notifier(), &DefaultsNotifier::changed);
    QSignalSpy otherSpy(other.notifier(), &DefaultsNotifier::changed);
    two.setBoolean(QStringLiteral("autoFollow"), false);
    two.remove(QStringLiteral("autoFollow"));
    two.remove(QStringLiteral("never-set")); // nothing changes, nothing is announced
    // One signal for setting and one for removing. They are counted without running the event
    // loop, so a change made on this thread is announced before the call returns.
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
    // The text "42" reads as a number and as true, while "YES" is true but has no number in it,
    // hence 0. The real 20.9 loses its fraction as an integer and is not rounded to 21. A missing
    // key gives 0 and false.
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
    // These readers do not convert: with no value, or one of another type, they return nothing
    // instead of a default.
    EXPECT_FALSE(store.string(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(store.data(QStringLiteral("int")).has_value());
    EXPECT_FALSE(store.date(QStringLiteral("int")).has_value());
}

TEST(Defaults, FileAndFolderAreOwnerOnly) {
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    // The file appears with the first write, so there is something to inspect.
    store.setInteger(QStringLiteral("k"), 1);
    const QFileInfo file(store.filePath());
    ASSERT_TRUE(file.exists());
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(file.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The mask holds every right of group and others, so a single one of them would make this
    // fail.
    EXPECT_FALSE(file.permissions() & groupOrOther);
    const QFileInfo folder(file.absolutePath());
    // On a folder the execute right is the right to enter it; without it the owner could not reach
    // the file.
    EXPECT_TRUE(folder.permissions().testFlag(QFileDevice::ExeOwner));
    EXPECT_FALSE(folder.permissions() & groupOrOther);
}

TEST(Defaults, AnUnreadableFileGivesAnEmptyStoreAndIsNotTrustedAsValues) {
    support::TemporaryHome home;
    QDir().mkpath(home.configHome() + "/Parvane");
    QFile file(home.configHome() + "/Parvane/S.plist");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first eight bytes are the right signature for the format, so looking at the start of the
    // file is not enough to refuse it.
    file.write("bplist00 this is not a property list");
    file.close();
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_TRUE(store.setString(QStringLiteral("k"), QStringLiteral("v")));
    // Forces the value to come from disk, which shows that the write put a readable file in the
    // bad one's place.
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
    // A file cannot be renamed over a directory, whatever the user's rights, so the last step of
    // the save must fail.
    ASSERT_TRUE(QDir().mkpath(path + "/blocked"));
    EXPECT_FALSE(store.setString(QStringLiteral("new"), QStringLiteral("only in memory")));
    // The failed save is reported by the return value, but the running program keeps the new
    // value.
    EXPECT_EQ(store.string(QStringLiteral("new")), QStringLiteral("only in memory"));
    // Clears the obstacle and puts the earlier file back, so that the reload below reads what the
    // last good save wrote.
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
    // The thread opens the suite for itself and shares no store object with the main thread, only
    // the loaded suite behind both.
    std::thread worker([] {
        Defaults inThread = *Defaults::suite(QStringLiteral("S"));
        for (int i = 0; i < 50; ++i)
            inThread.setInteger(QStringLiteral("counter"), i);
    });
    // These reads overlap with the writes. What they return depends on timing, so it is not
    // checked; the point is that both sides may use the suite at once.
    for (int i = 0; i < 50; ++i)
        (void)store.integer(QStringLiteral("counter"));
    worker.join();
    EXPECT_EQ(store.integer(QStringLiteral("counter")), 49);
    // The signals from the worker are delivered through the main thread's event loop, which has
    // not run until now.
    EXPECT_TRUE(support::waitForSignals(spy, 50));
    // Every write stores a new number, so there is one signal for each and none are merged.
    EXPECT_EQ(spy.count(), 50);
}

// A hostile or damaged file must never stop the program from starting: a new process reads
// the suite as empty, the file is moved aside and kept, and the suite works from then on.
TEST(Defaults, AHostileFileIsSetAsideAndTheSuiteStartsFromItsFallbacks) {
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        support::TemporaryHome home;
        writeSuiteFile(home, QStringLiteral("S"), c.file);
        const QString path = home.configHome() + "/Parvane/S.plist";

        int exitCode = 0;
        // Most of these files do hold a key `k`, so "absent" means that the file was dropped as a
        // whole and not read in part.
        EXPECT_EQ(probe(QStringLiteral("S"), QStringLiteral("k"), &exitCode),
                  QStringLiteral("absent"));
        // The answer alone would not do: a process that crashed after printing it must fail the
        // test as well.
        EXPECT_EQ(exitCode, 0);

        // The probe moved the file aside; so does this process with a file put back.
        QFile::remove(path + ".unreadable");
        writeSuiteFile(home, QStringLiteral("S"), c.file);
        // Suite S may still be loaded from the case before, with the value 5 in it.
        Defaults::resetForTesting();
        Defaults store = *Defaults::suite(QStringLiteral("S"));
        EXPECT_TRUE(store.keys().isEmpty());
        ASSERT_EQ(store.setAsideFile(), path + ".unreadable");
        QFile kept(path + ".unreadable");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The file is kept byte for byte, so nothing of the user's data is lost by setting it
        // aside.
        EXPECT_EQ(kept.readAll(), c.file);
        EXPECT_TRUE(store.setInteger(QStringLiteral("k"), 5));
        Defaults::resetForTesting();
        EXPECT_EQ(Defaults::suite(QStringLiteral("S"))->integer(QStringLiteral("k")), 5);
        // The name is reported only by the load that moved a file. This load found the good file
        // just written, although the old one still lies beside it.
        EXPECT_FALSE(Defaults::suite(QStringLiteral("S"))->setAsideFile());
    }
}

TEST(Defaults, ASecondUnreadableFileIsKeptBesideTheFirst) {
    support::TemporaryHome home;
    const QString path = home.configHome() + "/Parvane/S.plist";
    // The first round takes the plain name. In the second that name is in use, so a number is
    // added and the earlier file is not overwritten.
    for (const QString& aside : {path + ".unreadable", path + ".unreadable-2"}) {
        writeSuiteFile(home, QStringLiteral("S"), "not a property list");
        Defaults::resetForTesting();
        EXPECT_EQ(Defaults::suite(QStringLiteral("S"))->setAsideFile(), aside);
    }
    EXPECT_TRUE(QFileInfo::exists(path + ".unreadable"));
}

// The walk that guards the library must read the format as the library does: what it accepts
// reads back whole, and its limits hold exactly at their edges.
TEST(PropertyList, SoundFilesReadBackAndTheLimitsHoldAtTheirEdges) {
    BinaryPlistBuilder p;
    // As unsigned, -3 is 2^64 - 3, which fills all eight bytes. The format reads integers of eight
    // bytes as signed, so -3 must come back.
    const int nested = p.dictionary({p.ascii("inner")}, {p.integer(quint64(-3))});
    const int list = p.array({p.utf16(QStringLiteral("繁體")), nested, p.ascii("")});
    // C++ may evaluate these arguments in either order. The references hold all the same, as each
    // call returns the index its object really got.
    const QByteArray file = p.build(p.dictionary({p.utf16(QStringLiteral("ké")), p.ascii("n")},
                                                 {list, p.integer(1) /* reused */}));
    const std::optional<QVariantMap> read = PropertyList::readBinaryDictionary(file);
    ASSERT_TRUE(read);
    const QVariantList items = read->value(QStringLiteral("ké")).toList();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toString(), QStringLiteral("繁體"));
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("inner")).toLongLong(), -3);
    EXPECT_EQ(read->value(QStringLiteral("n")).toLongLong(), 1);

    // Puts an integer inside `levels` arrays under the root dictionary, which makes `levels` + 2
    // levels in all: 3 arrays give a depth of 5.
    const auto chain = [](int levels) {
        BinaryPlistBuilder b;
        int inner = b.integer(1);
        for (int i = 0; i < levels; ++i)
            inner = b.array({inner});
        return b.build(b.dictionary({b.ascii("k")}, {inner}));
    };
    const PropertyList::Limits limits;
    // The root is one level, and every array one more: the integer at the bottom is the last.
    EXPECT_TRUE(PropertyList::isSafeBinary(chain(limits.maxDepth - 2)));
    // One array more puts the integer at `maxDepth` + 1, the first depth that is refused.
    EXPECT_FALSE(PropertyList::isSafeBinary(chain(limits.maxDepth - 1)));

    // All elements refer to the same integer, so the file has few objects however large `count`
    // is. The limit must therefore count references followed and not objects stored.
    const auto wide = [](int count) {
        BinaryPlistBuilder b;
        const int leaf = b.integer(0);
        return b.build(b.dictionary({b.ascii("k")}, {b.repeated(leaf, count)}));
    };
    // The root's key and value are two values, the leaves the rest.
    EXPECT_TRUE(PropertyList::isSafeBinary(wide(int(limits.maxValues) - 3)));
    // Root, key and array make three values, so `maxValues` - 3 leaves fill the limit exactly and
    // this one extra leaf goes over it.
    EXPECT_FALSE(PropertyList::isSafeBinary(wide(int(limits.maxValues) - 2)));
}

// The writer gives the same bytes for the same values: equal data, texts and numbers are
// stored once wherever they appear (the library's writer shared equal data only when their
// addresses happened to fall together, so a rewrite could differ).
TEST(PropertyList, TheSameValuesAlwaysGiveTheSameBytes) {
    QVariantMap values;
    // Each turn builds its own byte array with equal content at another address, so sharing that
    // went by address would store it many times. `i % 7` repeats seven integers in the same way.
    for (int i = 0; i < 3000; ++i)
        values.insert(QStringLiteral("k%1").arg(i), QVariantList{QByteArray("[{\"weekday\":2}]"),
                                                                 QStringLiteral("光"), 2.5, i % 7});
    const std::optional<QByteArray> written = PropertyList::writeBinary(values);
    ASSERT_TRUE(written);
    // The 3000 equal arrays are in the file once.
    EXPECT_EQ(written->count(QByteArray("[{\"weekday\":2}]")), 1);
    const std::optional<QVariantMap> back = PropertyList::readBinaryDictionary(*written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), values.size());
    // Writing what was read gives the first file again, so the order of the objects does not
    // depend on how the map came to be.
    EXPECT_EQ(PropertyList::writeBinary(*back), written);
}

// A text comes back with every character, a leading U+FEFF too (UTF-8 decoding would take it
// for a byte-order mark and drop it at each save), from either form of the file.
TEST(PropertyList, TextsKeepEveryCharacterThroughEitherForm) {
    // The mark stands first, before plain ASCII, and last; then come a character that needs a
    // surrogate pair and the empty text.
    for (const QString& text :
         {QStringLiteral("\uFEFF开头"), QStringLiteral("\uFEFFascii"), QStringLiteral("末尾\uFEFF"),
          QStringLiteral("😀 繁體"), QString()}) {
        SCOPED_TRACE(text.toStdString());
        // The text is both key and value, so either path would show a lost character.
        const std::optional<QByteArray> file = PropertyList::writeBinary({{text, text}});
        ASSERT_TRUE(file);
        EXPECT_EQ(PropertyList::readBinaryDictionary(*file), (QVariantMap{{text, text}}));
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                               "<dict><key>" +
                               text.toUtf8() + "</key><string>" + text.toUtf8() +
                               "</string></dict></plist>";
        const std::optional<QVariant> decoded = PropertyList::decode(xml);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->toMap(), (QVariantMap{{text, text}}));

        // Built without the writer and stored as UTF-16 even where ASCII would do, so the reader
        // is tested apart from the form the writer chooses.
        BinaryPlistBuilder p;
        const QByteArray built = p.build(p.dictionary({p.utf16(text)}, {p.utf16(text)}));
        EXPECT_EQ(PropertyList::readBinaryDictionary(built), (QVariantMap{{text, text}}));
    }
    // An unpaired surrogate reads as it stands, and nothing after it is lost or joined to it;
    // what was read rewrites to the same bytes.
    BinaryPlistBuilder p;
    // A high surrogate, a whole character, then a low surrogate. If the middle one were dropped,
    // the two halves would join into a single character.
    const QString unpaired = QStringLiteral("a") + QChar(0xD865) + QStringLiteral("杧") +
                             QChar(0xDE67) + QStringLiteral("b");
    const QByteArray built = p.build(p.dictionary({p.ascii("k")}, {p.utf16(unpaired)}));
    const std::optional<QVariantMap> read = PropertyList::readBinaryDictionary(built);
    EXPECT_EQ(read, (QVariantMap{{"k", unpaired}}));
    const std::optional<QByteArray> written = PropertyList::writeBinary(*read);
    ASSERT_TRUE(written);
    // Only the two written files are compared with each other: the hand-built one holds the
    // objects in its own order and need not match.
    EXPECT_EQ(PropertyList::writeBinary(PropertyList::readBinaryDictionary(*written).value()),
              written);
}

TEST(Defaults, AStoredNumberBeyondTheIntegerRangeReadsAsNoInteger) {
    support::TemporaryHome home;
    Defaults store = *Defaults::suite(QStringLiteral("S"));
    // A 64-bit integer ends just above 9.223e18, so 9.2e18 still converts, while 1e300 and
    // infinity do not. In C++ converting a double that does not fit is undefined, so the range has
    // to be checked first. The text row shows that numbers parsed from text follow the same rule.
    const struct {
        const char* key;
        QVariant value;
        qint64 integer;
    } rows[] = {
        {"huge real", 1e300, 0},
        {"huge negative real", -1e300, 0},
        {"huge text", QStringLiteral("1e300"), 0},
        {"just inside", 9.2e18, qint64(9.2e18)},
        {"infinite", std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // Storing succeeds even for infinity; only reading it as an integer gives 0.
        ASSERT_TRUE(store.set(QString::fromLatin1(row.key), row.value));
        EXPECT_EQ(store.integer(QString::fromLatin1(row.key)), row.integer);
    }
}
