// Speech and translation packs fetched from a catalog on the loopback interface, checked,
// unpacked into the temporary data home and removed again.
#include "PackArchive.h"
#include "language/LocalAssets.h"
#include "language/LocalPackStore.h"
#include "language/PackCatalog.h"
#include "platform/PackFolders.h"
#include "platform/PackInstaller.h"
#include "platform/SharedNetwork.h"
#include "platform/SpeechRecognizer.h"
#include "platform/TranslationService.h"
#include "support/PackServer.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parvane {
namespace {

using testing::sha256Hex;
using testing::speechPack;
using testing::TarBuilder;

// Wraps the entries in the format name and version that the parser accepts, so that a test fails
// on its entries and not on the envelope.
QByteArray catalog(const QJsonArray& packs) {
    return QJsonDocument(
               QJsonObject{{"format", "ParvanePackCatalog"}, {"version", 1}, {"packs", packs}})
        .toJson();
}

QJsonObject speechEntry(const QString& locale, const QString& url, const QByteArray& sha,
                        qint64 size) {
    return {{"kind", "speech"},
            {"id", locale},
            {"locale", locale},
            {"url", url},
            {"sha256", QString::fromLatin1(sha)},
            {"size", double(size)}};
}

// ---------------------------------------------------------------------------------------
// Unpacking

TEST(PackArchive, RefusesMembersThatWouldLeaveThePackOrAreNotPlainFiles) {
    struct Row {
        const char* what;
        TarBuilder tar;
    };
    std::vector<Row> rows;
    // The harmless ok.txt comes first, so the check for an empty destination also shows that
    // members unpacked before the refused one do not stay behind.
    rows.push_back({"absolute name", TarBuilder().file("ok.txt", "a").file("/tmp/evil.txt", "x")});
    rows.push_back({"parent folder", TarBuilder().file("../evil.txt", "x")});
    rows.push_back({"parent inside a path", TarBuilder().file("a/../../evil.txt", "x")});
    // The type character makes the member: 2 is a symbolic link, 1 a hard link, 3 a character
    // device and 6 a fifo. They are refused by type, even where the name itself is harmless.
    rows.push_back({"symbolic link", TarBuilder().file("link", {}, '2', "/etc")});
    // The link points from out/inner to out, so a file written through it would land in
    // out/evil.txt, one of the places checked below.
    rows.push_back({"link then a file through it",
                    TarBuilder().file("link", {}, '2', "..").file("link/evil.txt", "x")});
    rows.push_back({"hard link", TarBuilder().file("hard", {}, '1', "/etc/passwd")});
    rows.push_back({"character device", TarBuilder().file("dev", {}, '3')});
    rows.push_back({"fifo", TarBuilder().file("fifo", {}, '6')});
    // A member of type L carries the name of the member after it as its content. The header of
    // that next member says short, but its real name is ../../evil.txt, so a check of the header
    // name alone would miss it.
    rows.push_back({"long name with parent",
                    TarBuilder().file("././@LongLink", "../../evil.txt", 'L').file("short", "x")});
    // A pax record starts with its own length in bytes, counting the digits, the space and the
    // line break: 3 for the number and space, 5 for path=, 21 for the path and 1 for the break
    // make 30. Like the long name above, it replaces the harmless name of the next member.
    rows.push_back(
        {"pax path with parent",
         TarBuilder().file("pax", "30 path=../../../evil-pax.txt\n", 'x').file("short", "x")});
    // The name holds a single backslash. On Linux that is an ordinary character and not a
    // separator, and the member is refused all the same.
    rows.push_back({"backslash name", TarBuilder().file("..\\evil.txt", "x")});
    rows.push_back({"the same file twice", TarBuilder().file("a.txt", "1").file("a.txt", "2")});

    for (Row& row : rows) {
        QTemporaryDir work;
        const QString archive = work.filePath("pack.tar");
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.tar.bytes());
        file.close();
        // The destination lies two folders deep, so that an escape by one level ends in out and
        // one by two levels ends in the work folder. Both are temporary and can be checked.
        const QString destination = work.filePath("out/inner");
        ASSERT_TRUE(QDir().mkpath(destination));
        const auto error = extractPackArchive(archive, destination);
        ASSERT_TRUE(error) << row.what;
        EXPECT_EQ(error->kind(), PackError::Kind::archive) << row.what;
        // Hidden entries count as well, so a leftover whose name starts with a dot would also fail
        // the test.
        EXPECT_TRUE(
            QDir(destination).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << row.what;
        EXPECT_FALSE(QFile::exists(work.filePath("evil.txt"))) << row.what;
        EXPECT_FALSE(QFile::exists(work.filePath("out/evil.txt"))) << row.what;
        EXPECT_FALSE(QFile::exists("/tmp/evil.txt")) << row.what;
    }
}

TEST(PackArchive, DamagedArchivesAreRefused) {
    QByteArray bad = TarBuilder().file("a.txt", "hello").bytes();
    bad[10] = 'X'; // header checksum no longer matches
    // The second archive is cut to 1200 bytes: a header of 512 and 688 of the 2000 bytes of
    // content it declares. The third starts with the two bytes that mark gzip, followed by plain
    // text.
    const QByteArray cases[] = {
        bad, TarBuilder().file("a.txt", QByteArray(2000, 'a')).bytes().left(1200),
        QByteArray("\x1f\x8b not really gzip")};
    for (const QByteArray& bytes : cases) {
        QTemporaryDir work;
        QFile file(work.filePath("pack.tar"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QDir().mkpath(work.filePath("out"));
        const auto error = extractPackArchive(work.filePath("pack.tar"), work.filePath("out"));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), PackError::Kind::archive);
        EXPECT_TRUE(QDir(work.filePath("out"))
                        .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST(PackArchive, UnpacksFilesAndFoldersPlainAndCompressed) {
    // Covers names with and without a leading ./, a file whose folder deep has no member of its
    // own, content that is no multiple of 512 bytes, and a name of 99 characters, which fills the
    // 100-byte field up to its final zero.
    const TarBuilder tar = TarBuilder()
                               .folder("./model/")
                               .file("./model/a.txt", "alpha")
                               .file("model/deep/b.txt", QByteArray(1500, 'b'))
                               .file(QByteArray(99, 'n'), "long");
    // Both forms are written under the same name without a suffix, so the compression has to be
    // recognised from the content.
    for (const QByteArray& bytes : {tar.bytes(), tar.gzipped()}) {
        QTemporaryDir work;
        QFile file(work.filePath("pack"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QDir().mkpath(work.filePath("out"));
        ASSERT_FALSE(extractPackArchive(work.filePath("pack"), work.filePath("out")));
        QFile a(work.filePath("out/model/a.txt"));
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "alpha");
        EXPECT_EQ(QFileInfo(work.filePath("out/model/deep/b.txt")).size(), 1500);
        EXPECT_TRUE(QFile::exists(work.filePath("out/" + QString(99, 'n'))));
        // No working file of this name may be left among the unpacked files.
        EXPECT_FALSE(QFile::exists(work.filePath("out/.archive.tar")));
    }
}

TEST(PackUrls, OnlyHttpsOutsideLoopback) {
    // Plain http passes for the three loopback spellings alone. Loopback does not excuse another
    // scheme such as ftp, and https without a host is refused too.
    const std::pair<const char*, bool> rows[] = {{"https://packs.example.org/catalog.json", true},
                                                 {"http://packs.example.org/c.json", false},
                                                 {"http://127.0.0.1:8080/c.json", true},
                                                 {"http://localhost/c.json", true},
                                                 {"http://[::1]:9/c.json", true},
                                                 {"ftp://127.0.0.1/c.json", false},
                                                 {"file:///etc/passwd", false},
                                                 {"https://", false}};
    for (const auto& [url, allowed] : rows)
        EXPECT_EQ(isAllowedPackUrl(QUrl(url)), allowed) << url;
}

// ---------------------------------------------------------------------------------------
// The catalog

TEST(PackCatalogParse, KeepsCompleteSafeEntriesAndResolvesRelativeUrls) {
    const QByteArray sha(64, 'a');
    // Seven entries go in and two come out. An entry that is insecure, incomplete or of an unknown
    // kind is dropped without an error, so one bad entry does not cost the user the rest of the
    // catalog.
    const QJsonArray packs = {
        speechEntry("fr-FR", "fr.tar", sha, 10),
        speechEntry("de-DE", "http://elsewhere.example/de.tar", sha, 10), // insecure
        QJsonObject{{"kind", "speech"},
                    {"id", "../x"},
                    {"locale", "it-IT"},
                    {"url", "it.tar"},
                    {"sha256", QString(sha)}}, // unsafe id
        QJsonObject{{"kind", "speech"},
                    {"id", "es-ES"},
                    {"locale", "es-ES"},
                    {"url", "es.tar"},
                    {"sha256", "1234"}}, // bad digest
        QJsonObject{{"kind", "translation"},
                    {"id", "apertium-eng-cat"},
                    {"url", "https://cdn.example/cat.tar"},
                    {"sha256", QString(sha)},
                    {"pairs", QJsonArray{QJsonObject{{"source", "en"}, {"target", "ca"}}}}},
        QJsonObject{
            {"kind", "translation"}, {"id", "nopairs"}, {"url", "n.tar"}, {"sha256", QString(sha)}},
        QJsonObject{{"kind", "font"}, {"id", "x"}, {"url", "x.tar"}, {"sha256", QString(sha)}},
    };
    const auto result =
        PackCatalog::parse(catalog(packs), QUrl("https://packs.example.org/v1/catalog.json"));
    ASSERT_FALSE(result.error);
    ASSERT_EQ(result.packs.size(), 2u);
    EXPECT_EQ(result.packs[0].locale, "fr-FR");
    // The relative address replaces the last segment of the catalog's own address: v1/catalog.json
    // and fr.tar give v1/fr.tar.
    EXPECT_EQ(result.packs[0].source.url, QUrl("https://packs.example.org/v1/fr.tar"));
    EXPECT_EQ(result.packs[0].source.size, 10);
    EXPECT_EQ(result.packs[1].kind, PackEntry::Kind::translation);
    EXPECT_EQ(result.packs[1].pairs.size(), 1);
}

TEST(PackCatalogParse, MalformedDocumentsAreErrors) {
    // Here the document itself is wrong, so the whole catalog fails: no JSON, an array instead of
    // an object, another format name, another version, and no list of packs.
    const QByteArray documents[] = {
        "not json", "[]", "{\"format\": \"Other\", \"version\": 1, \"packs\": []}",
        "{\"format\": \"ParvanePackCatalog\", \"version\": 2, \"packs\": []}",
        "{\"format\": \"ParvanePackCatalog\", \"version\": 1}"};
    for (const QByteArray& document : documents) {
        const auto result = PackCatalog::parse(document, QUrl("https://x.example/"));
        ASSERT_TRUE(result.error) << document.constData();
        EXPECT_EQ(result.error->kind(), PackError::Kind::catalog);
    }
}

// The announced size caps the download, so a size that is no byte count rejects the entry
// instead of reading as "not announced".
TEST(PackCatalogParse, ASizeThatIsNoByteCountRejectsTheEntry) {
    const QByteArray sha(64, 'a');
    // An empty read means that the entry must be dropped. A missing key reads as -1, the value for
    // a size that was not announced, and 0 is accepted as a size. The last row is 2 to the power
    // of 63, one more than a qint64 can hold.
    const struct {
        const char* size; // JSON text; nullptr: no "size" key
        std::optional<qint64> read;
    } rows[] = {
        {"1234", 1234},
        {nullptr, -1},
        {"0", 0},
        {"1e300", std::nullopt},
        {"-1e300", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size ? row.size : "absent");
        // Put together as text and not through QJsonObject, so that the parser meets each number
        // in exactly the notation of its row.
        QByteArray entry = R"({"kind":"speech","id":"fr-FR","locale":"fr-FR","url":"fr.tar",)";
        entry += R"("sha256":")" + sha + R"(")";
        if (row.size)
            entry += QByteArray(R"(,"size":)") + row.size;
        entry += "}";
        const auto result = PackCatalog::parse(
            R"({"format":"ParvanePackCatalog","version":1,"packs":[)" + entry + "]}",
            QUrl("https://packs.example.org/"));
        // A bad size rejects its entry but leaves the document valid.
        ASSERT_FALSE(result.error);
        if (!row.read) {
            EXPECT_TRUE(result.packs.empty());
            continue;
        }
        ASSERT_EQ(result.packs.size(), 1u);
        EXPECT_EQ(result.packs[0].source.size, *row.read);
    }
}

TEST(PackCatalogFetch, InsecureOrMissingCatalogs) {
    // Having no catalog address is a normal state: it gives an empty list and no error.
    PackCatalog none(std::nullopt);
    const auto empty = QCoro::waitFor(none.packs());
    EXPECT_FALSE(empty.error);
    EXPECT_TRUE(empty.packs.empty());

    PackCatalog insecure(QUrl("http://packs.example.org/catalog.json"));
    const auto refused = QCoro::waitFor(insecure.packs());
    ASSERT_TRUE(refused.error);
    // The kind of the error matters: a refused address must be distinguishable from a connection
    // that failed.
    EXPECT_EQ(refused.error->kind(), PackError::Kind::unsafeAddress);

    support::PackServer server;
    // The server was given no answer under this name, so the failure is reported as an HTTP error.
    PackCatalog missing(server.url("nothing.json"));
    const auto notFound = QCoro::waitFor(missing.packs());
    ASSERT_TRUE(notFound.error);
    EXPECT_EQ(notFound.error->kind(), PackError::Kind::http);

    // A redirect to a file on this computer or to data in the address is a refused address,
    // not the server's error.
    for (const char* target : {"file:///etc/passwd", "data:application/json;base64,e30="}) {
        SCOPED_TRACE(target);
        server.redirect("moved.json", 302, target);
        PackCatalog moved(server.url("moved.json"));
        const auto refusedRedirect = QCoro::waitFor(moved.packs(true));
        ASSERT_TRUE(refusedRedirect.error);
        EXPECT_EQ(refusedRedirect.error->kind(), PackError::Kind::unsafeAddress);
    }
}

TEST(PackInstall, ARedirectToAFileOrDataIsARefusedAddress) {
    support::PackServer server;
    QTemporaryDir destination;
    for (const char* target : {"file:///etc/passwd", "data:application/x-tar;base64,AAAA"}) {
        SCOPED_TRACE(target);
        server.redirect("moved.tar", 307, target);
        // The digest and the size are filler. If the redirect were followed, the failure would be
        // of another kind, such as a checksum that differs.
        const std::optional<PackError> error = QCoro::waitFor(installPack(
            sharedNetwork(), PackSource{server.url("moved.tar"), QByteArray(64, '0'), 3},
            destination.path() + "/fr-FR", {}, {}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), PackError::Kind::unsafeAddress);
        EXPECT_FALSE(QFile::exists(destination.path() + "/fr-FR"));
    }
}

TEST(PackCatalogFetch, CancellingDropsTheReadAtOnce) {
    // A server that takes the connection and never answers: without the cancellation the read
    // would wait for the 30 s transfer time-out.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Counts over both cases and is not reset: the first must leave it at 0, and the second then
    // brings it to 1. The order of the cases therefore matters.
    int connections = 0;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/catalog.json").arg(silent.serverPort()));
    struct Case {
        const char* name;
        bool cancelFirst;
        int connectionsAfter;
    };
    // The first case shows that a token cancelled beforehand keeps the read from connecting at
    // all.
    const Case cases[] = {{"cancelled before the read", true, 0},
                          {"cancelled while waiting for the answer", false, 1}};
    for (const Case& c : cases) {
        PackCatalog catalog(url);
        CancellationSource cancel;
        if (c.cancelFirst)
            cancel.cancel();
        const QMetaObject::Connection connected =
            QObject::connect(&silent, &QTcpServer::newConnection, [&] {
                ++connections;
                cancel.cancel();
            });
        QElapsedTimer timer;
        timer.start();
        const PackCatalogResult result = QCoro::waitFor(catalog.packs(true, cancel.token()));
        // The lambda refers to the cancellation source of this round, which is gone in the next
        // one, while the server lives on.
        QObject::disconnect(connected);
        // The bound lies far below the 30 s time-out, so a read that merely timed out cannot pass.
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
        // A cancelled read is no failure: it gives an empty result without an error, so the caller
        // has nothing to report.
        EXPECT_FALSE(result.error) << c.name;
        EXPECT_TRUE(result.packs.empty()) << c.name;
        EXPECT_EQ(connections, c.connectionsAfter) << c.name;
    }
}

// ---------------------------------------------------------------------------------------
// The speech pack store

class SpeechPackStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pack folders, the recognizer and the catalog outlive a single test. The packs are
        // deleted before the rescan, because the recognizer would otherwise find those of an
        // earlier test again.
        QDir(PackFolders::root()).removeRecursively();
        SpeechRecognizer::current()->rescan();
        PackCatalog::shared().setUrl(server_.url("catalog.json"));
    }
    void TearDown() override {
        // The server is a member of the fixture and is destroyed after this, so the shared catalog
        // must let go of its address first.
        PackCatalog::shared().setUrl(std::nullopt);
        QDir(PackFolders::root()).removeRecursively();
        SpeechRecognizer::current()->rescan();
    }

    // Serves `archive` as the fr-FR pack, announced with `sha` (its own by default).
    void offer(const QByteArray& archive, std::optional<QByteArray> sha = std::nullopt,
               support::PackServer::Answer answer = {}) {
        answer.body = archive;
        // An answer left at one piece is sent in eight, which gives the download intermediate
        // steps to report. A test that asks for another number, such as 40, keeps it.
        if (answer.pieces == 1)
            answer.pieces = 8;
        server_.answer("fr-FR.tar", answer);
        server_.answer("catalog.json",
                       catalog({speechEntry("fr-FR", "fr-FR.tar", sha.value_or(sha256Hex(archive)),
                                            archive.size())}));
    }

    support::PackServer server_;
};

TEST_F(SpeechPackStoreTest, InstallsWithProgressToTheEndAndRemoves) {
    LocalPackStore& store = LocalPackStore::shared();
    // This pack is compressed and wrapped in a top folder fr-FR. It must still end up as
    // fr-FR/pack.json in the speech folder, as checked below, without a second folder in between.
    offer(speechPack("fr-FR", "fr-FR").gzipped());
    QCoro::waitFor(store.load());
    EXPECT_TRUE(store.locales().contains("en-US")); // the installed package's model
    EXPECT_TRUE(store.locales().contains("fr-FR")); // offered by the catalog
    // The store uses two kinds of code: locales, progress, install and remove work with the plain
    // locale, while installed holds maximal identifiers.
    EXPECT_TRUE(store.installed().contains("en-Latn-US"));
    EXPECT_FALSE(store.installed().contains("fr-Latn-FR"));

    std::vector<double> seen;
    // The store is shared and outlives the test. The context ends the connection when it is
    // destroyed, and being declared after the vector it goes first, so the lambda cannot write to
    // a vector that is gone.
    QObject context;
    QObject::connect(&store, &LocalPackStore::changed, &context, [&] {
        // The signal also reports other changes, so a value is taken only while there is an entry
        // for this locale.
        if (store.progress().contains("fr-FR"))
            seen.push_back(store.progress().value("fr-FR"));
    });
    EXPECT_TRUE(QCoro::waitFor(store.install("fr-FR")));
    ASSERT_FALSE(seen.empty());
    // The progress has to end at exactly 1 and must not step back on the way. The user would see
    // either as a broken download.
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(store.progress().value("fr-FR"), 1.0);
    EXPECT_TRUE(store.busy().isEmpty());
    EXPECT_EQ(store.note(), LocalPackStore::name("fr-FR") + " 已下载");
    EXPECT_TRUE(store.installed().contains("fr-Latn-FR"));
    EXPECT_TRUE(QFile::exists(PackFolders::speech() + "/fr-FR/pack.json"));
    // The staging folder has to be empty again after a success, just as after the failures tested
    // further down.
    EXPECT_TRUE(QDir(PackFolders::staging()).isEmpty());

    QCoro::waitFor(store.remove("fr-FR"));
    EXPECT_FALSE(store.installed().contains("fr-Latn-FR"));
    // Removing a pack also drops its progress entry, so that a finished download is no longer
    // shown for it.
    EXPECT_FALSE(store.progress().contains("fr-FR"));
    EXPECT_FALSE(QFile::exists(PackFolders::speech() + "/fr-FR"));
    EXPECT_TRUE(store.note().startsWith("已释放 " + LocalPackStore::name("fr-FR")));

    // The installed package's model cannot be removed: it stays installed, and the note says
    // why instead of reporting a release.
    EXPECT_EQ(store.systemInstalled(), QSet<QString>{"en-Latn-US"});
    QCoro::waitFor(store.remove("en-US"));
    EXPECT_TRUE(store.installed().contains("en-Latn-US"));
    EXPECT_EQ(store.note(), "此语言包由系统的软件包管理器安装，只能在软件包管理器中移除。");
}

TEST_F(SpeechPackStoreTest, TheNoteIsWordedInTheLanguageOfTheMomentItIsRead) {
    LocalPackStore& store = LocalPackStore::shared();
    offer(speechPack("fr-FR", "fr-FR").gzipped());
    QCoro::waitFor(store.load());
    ASSERT_TRUE(QCoro::waitFor(store.install("fr-FR")));
    EXPECT_EQ(store.note(), LocalPackStore::name("fr-FR") + " 已下载");
    // Nothing is asked of the store between this change and the next reading of the note. The new
    // wording can therefore appear only if the store composes the note when it is read instead of
    // keeping the finished text.
    Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage,
                       InterfaceLanguage::english);
    EXPECT_EQ(store.note(), LocalPackStore::name("fr-FR") + " downloaded");
    EXPECT_EQ(LocalPackStore::name("fr-FR"), "French (France)");
    QCoro::waitFor(store.remove("en-US"));
    EXPECT_EQ(store.note(), "This language pack was installed by the system’s package manager "
                            "and can only be removed there.");
    Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage,
                       InterfaceLanguage::traditional);
    EXPECT_EQ(store.note(), "此語言包由系統的套件管理器安裝，只能在套件管理器中移除。");
    // The preference is shared with the other tests, which expect their notes in simplified
    // Chinese.
    Preferences::write(AccountWorkspace::defaults(), Preferences::interfaceLanguage,
                       InterfaceLanguage::simplified);
}

TEST_F(SpeechPackStoreTest, RefusesADownloadWhoseChecksumDiffers) {
    LocalPackStore& store = LocalPackStore::shared();
    support::PackServer::Answer slow;
    slow.pieces = 40; // long enough for the store to sample the progress a few times
    // The 64 zeros have the form of a digest, so the entry passes the parser, which drops
    // malformed digests, and the install fails later, when the download is compared.
    offer(speechPack("fr-FR").bytes(), QByteArray(64, '0'), slow);
    QCoro::waitFor(store.load());
    EXPECT_FALSE(QCoro::waitFor(store.install("fr-FR")));
    EXPECT_FALSE(store.installed().contains("fr-Latn-FR"));
    EXPECT_FALSE(QFile::exists(PackFolders::speech() + "/fr-FR"));
    EXPECT_TRUE(store.busy().isEmpty());
    EXPECT_TRUE(store.note().startsWith(LocalPackStore::name("fr-FR") + " 下载失败："));
    EXPECT_TRUE(store.note().contains("SHA-256"));
    // The progress entry keeps the last value the download reached.
    EXPECT_GT(store.progress().value("fr-FR"), 0.0);
    // A progress of 1 stands for a finished install, so a failed one has to stay below it.
    EXPECT_LT(store.progress().value("fr-FR"), 1.0);
}

TEST_F(SpeechPackStoreTest, FailedReinstallLeavesTheInstalledPackAlone) {
    const QByteArray good = speechPack("fr-FR").bytes();
    // Builds the entry directly instead of reading it from a catalog, so that a row can combine
    // any served file with any digest and size.
    auto entry = [&](const QString& path, const QByteArray& sha, qint64 size) {
        PackEntry e;
        e.kind = PackEntry::Kind::speech;
        e.id = e.locale = "fr-FR";
        e.source = {server_.url(path), sha, size};
        return e;
    };
    server_.answer("good.tar", good);
    ASSERT_FALSE(QCoro::waitFor(
        PackCatalog::shared().install(entry("good.tar", sha256Hex(good), good.size()), {})));
    // This file of the first, good install is the witness: it has to survive each failure that
    // follows.
    const QString installed = PackFolders::speech() + "/fr-FR/words.dict";
    ASSERT_TRUE(QFile::exists(installed));

    struct Row {
        const char* what;
        QByteArray archive;
        support::PackServer::Answer answer;
        // Left empty, the true digest of the archive is announced, so that the row fails for its
        // own reason and not for its checksum.
        std::optional<QByteArray> sha;
        PackError::Kind kind;
    };
    const QByteArray evil = TarBuilder().file("../../evil", "x").bytes();
    // A proper pack with the right digest. Its one fault is that it names another locale than the
    // entry, which can be noticed only after unpacking.
    const QByteArray other = speechPack("de-DE").bytes();
    const QByteArray notPack = TarBuilder().file("readme.txt", "hello").bytes();
    const Row rows[] = {
        {"dropped connection",
         good,
         {200, {}, "application/octet-stream", 3000, 4},
         {},
         PackError::Kind::network},
        {"server error", good, {500, {}}, {}, PackError::Kind::http},
        {"wrong checksum", good, {}, QByteArray(64, 'f'), PackError::Kind::checksum},
        {"unsafe member", evil, {}, {}, PackError::Kind::archive},
        {"pack for another locale", other, {}, {}, PackError::Kind::content},
        {"not a pack", notPack, {}, {}, PackError::Kind::content},
    };
    for (const Row& row : rows) {
        support::PackServer::Answer answer = row.answer;
        answer.body = row.archive;
        server_.answer("bad.tar", answer);
        const auto error = QCoro::waitFor(PackCatalog::shared().install(
            entry("bad.tar", row.sha.value_or(sha256Hex(row.archive)), row.archive.size()), {}));
        ASSERT_TRUE(error) << row.what;
        EXPECT_EQ(error->kind(), row.kind)
            << row.what << ": " << error->description().toStdString();
        EXPECT_TRUE(QFile::exists(installed)) << row.what;
        EXPECT_FALSE(QFile::exists(PackFolders::root() + "/evil")) << row.what;
        // What a failed attempt had downloaded or unpacked must be gone again, whatever stage it
        // had reached.
        EXPECT_TRUE(QDir(PackFolders::staging()).isEmpty()) << row.what;
    }
    // A download larger than announced is cut off.
    server_.answer("big.tar", good);
    // Half the real size is announced while the digest is right, so the size limit has to act
    // before the checksum could accept the download.
    const auto tooLarge = QCoro::waitFor(
        PackCatalog::shared().install(entry("big.tar", sha256Hex(good), good.size() / 2), {}));
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->kind(), PackError::Kind::tooLarge);
    EXPECT_TRUE(QFile::exists(installed));
}

TEST_F(SpeechPackStoreTest, SecondInstallOfTheSamePackIsRefusedAtOnce) {
    LocalPackStore& store = LocalPackStore::shared();
    offer(speechPack("fr-FR").bytes());
    QCoro::waitFor(store.load());
    // A QCoro task starts running when it is called and not when it is awaited, so the locale is
    // already busy on the next line although the first install has not finished.
    auto first = store.install("fr-FR");
    EXPECT_TRUE(store.busy().contains("fr-FR"));
    const QString note = store.note();
    // The refused call must leave the state of the running install alone: the locale stays busy
    // and the note is unchanged.
    EXPECT_FALSE(QCoro::waitFor(store.install("fr-FR")));
    EXPECT_TRUE(store.busy().contains("fr-FR"));
    EXPECT_EQ(store.note(), note);
    // A task can be moved but not copied. Waiting for it here also keeps the install from still
    // running when the fixture deletes the pack folders.
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
}

TEST_F(SpeechPackStoreTest, InstalledModelNeedsNoDownload) {
    LocalPackStore& store = LocalPackStore::shared();
    // With an empty catalog, success can come only from the model that the system already has.
    server_.answer("catalog.json", catalog({}));
    QCoro::waitFor(store.load());
    // An installed model counts as a finished install: the call succeeds with full progress,
    // leaves no note and asks the server for no archive.
    EXPECT_TRUE(QCoro::waitFor(store.install("en-US")));
    EXPECT_EQ(store.progress().value("en-US"), 1.0);
    EXPECT_EQ(store.note(), "");
    EXPECT_FALSE(server_.requests().contains("en-US.tar"));

    // A locale nobody offers fails with a note.
    EXPECT_FALSE(QCoro::waitFor(store.install("it-IT")));
    EXPECT_TRUE(store.note().startsWith(LocalPackStore::name("it-IT") + " 下载失败："));
}

// ---------------------------------------------------------------------------------------
// Translation packs: a pair the installed packages lack becomes installed through the catalog.

TEST(TranslationPacks, PreparingAPairInstallsItsPack) {
    // This test has no fixture, so it clears the packs and rescans itself, in the same order as
    // the speech tests.
    QDir(PackFolders::root()).removeRecursively();
    TranslationService::current()->rescan();
    // A pack with Apertium's English→Spanish data under the pair name eng-glg, so that it
    // serves a pair no installed package serves.
    QTemporaryDir source;
    const QString data = "/usr/share/apertium/apertium-eng-spa";
    for (const QString& name : QDir(data).entryList({"eng-spa.*", "apertium-eng-spa.eng-spa.*"}))
        ASSERT_TRUE(QFile::copy(data + "/" + name, source.filePath(name)));
    QFile mode("/usr/share/apertium/modes/eng-spa.mode");
    ASSERT_TRUE(mode.open(QIODevice::ReadOnly));
    QByteArray text = mode.readAll();
    // The installed mode names its data by absolute paths. Without this prefix they are relative,
    // so the copy refers to the files in the pack and not to those of the system.
    text.replace("/usr/share/apertium/apertium-eng-spa/", "");
    QDir().mkpath(source.filePath("modes"));
    // The new name changes the pair the pack serves, not what it does: the steps in the file still
    // translate into Spanish.
    QFile out(source.filePath("modes/eng-glg.mode"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    // Closing writes out what is still buffered. The folder is read for the archive right after
    // this, and an open file could be packed incomplete.
    out.close();
    const QByteArray archive = TarBuilder().tree(source.path()).bytes();

    support::PackServer server;
    server.answer("eng-glg.tar", archive);
    server.answer("catalog.json",
                  catalog({QJsonObject{
                      {"kind", "translation"},
                      {"id", "eng-glg"},
                      {"url", "eng-glg.tar"},
                      {"sha256", QString(sha256Hex(archive))},
                      {"pairs", QJsonArray{QJsonObject{{"source", "en"}, {"target", "gl"}}}}}}));
    PackCatalog::shared().setUrl(server.url("catalog.json"));

    // en-GB is asked for while the catalog offers en, so the pair also has to be found through its
    // language.
    const auto before = QCoro::waitFor(LocalAssets::textModel("en-GB", "gl"));
    EXPECT_EQ(before.status, LocalAssets::TextModelStatus::supported);
    std::vector<double> progress;
    const auto error = QCoro::waitFor(LocalAssets::prepare(
        before.configuration(), [&](double value) { progress.push_back(value); }));
    ASSERT_FALSE(error) << error->description().toStdString();
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // The test does not rescan here, so the preparation itself has to make the new pair known to
    // the translator.
    const auto after = QCoro::waitFor(LocalAssets::textModel("en-GB", "gl"));
    EXPECT_EQ(after.status, LocalAssets::TextModelStatus::installed);
    auto session = after.session();
    ASSERT_TRUE(QCoro::waitFor(session->isReady()));
    // Spanish text from a pair that claims Galician shows that the data from the downloaded pack
    // did the work.
    EXPECT_EQ(QCoro::waitFor(session->translate("Hello world.")).text, "Hola Mundo.");

    // A pair nobody offers cannot be prepared.
    const auto none = QCoro::waitFor(LocalAssets::prepare({"en-Latn-US", "zh-Hans-CN"}, {}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->kind(), PackError::Kind::notOffered);

    // Undoes the changes to the shared state, so that tests running later in this process do not
    // find the pair installed.
    PackCatalog::shared().setUrl(std::nullopt);
    QDir(PackFolders::root()).removeRecursively();
    TranslationService::current()->rescan();
}

} // namespace
} // namespace parvane
