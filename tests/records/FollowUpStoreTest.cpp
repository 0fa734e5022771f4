// The follow-up conversations and unsent questions on disk: their exact form, the folder's
// permissions, appends racing each other, and damaged files left as they are.
#include "records/FollowUpStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace parvane;

namespace {

// Runs a FollowUpStore against a temporary folder made anew for each test and checks it from two
// sides: through the results of load, append and draft, and through the raw bytes at the paths
// conversationFile and draftFile give. Tests of damage go the other way, planting bytes first and
// then asking the store to read them. The tests share one conversation id, so turns and drafts of
// a test meet in the same two files.
const QUuid conversation =
    QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));

// Each call makes a new id, so two turns with the same question still differ. The default time
// ends in .125, an exact binary fraction, so it can be compared with == after a trip through JSON.
FollowUpTurn turn(const QString& question, std::optional<Date> sentAt = Date{795003000.125}) {
    return FollowUpTurn{QUuid::createUuid(),
                        question,
                        QStringLiteral("answer to ") + question,
                        {FollowUpCitation{QStringLiteral("https://example.org/a%20b?q=1"),
                                          QStringLiteral("Example")}},
                        sentAt};
}

// The mask drops the file type bits, leaving a value such as 0700. The struct starts zeroed, so a
// path that can't be examined doesn't report leftover memory as its mode.
mode_t permissionsOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// A missing file and an empty one both come back as empty bytes; a test that must tell them apart
// also asks whether the file exists.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Plants bytes behind the store's back, replacing what the file held. ASSERT_TRUE needs a void
// function and leaves only this helper, not the calling test. The file closes on return, so the
// store then reads complete contents.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FollowUpStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: folder is built from base and store from folder. The three levels
    // under base don't exist until something creates them.
    QTemporaryDir base;
    QString folder = base.path() + QStringLiteral("/字幕记录/摘要/追问");
    FollowUpStore store{folder};
};

} // namespace

// Checking the topmost level is enough: were it absent, neither of the two below could exist.
TEST_F(FollowUpStoreTest, NothingStoredReadsEmptyAndCreatesNothing) {
    EXPECT_EQ(store.load(conversation).value(), QList<FollowUpTurn>{});
    EXPECT_EQ(store.draft(conversation).value(), QString());
    EXPECT_FALSE(QFileInfo::exists(base.path() + QStringLiteral("/字幕记录")));
}

TEST_F(FollowUpStoreTest, AppendedTurnsRoundTripWithTheirExactKeysInOwnerOnlyFolders) {
    const FollowUpTurn a = turn("a");
    const FollowUpTurn b = turn("b", std::nullopt);
    const FollowUpTurn c = turn("c");
    // Each append returns the whole conversation as it now stands, not just the new turn.
    EXPECT_EQ(store.append(a, conversation).value(), QList<FollowUpTurn>{a});
    EXPECT_EQ(store.append(b, conversation).value(), (QList<FollowUpTurn>{a, b}));
    EXPECT_EQ(store.append(c, conversation).value(), (QList<FollowUpTurn>{a, b, c}));
    EXPECT_EQ(store.load(conversation).value(), (QList<FollowUpTurn>{a, b, c}));

    // The parents are checked too, since creating a nested path commonly gives intermediate
    // folders the wider default mode.
    for (const QString& path : {folder, base.path() + QStringLiteral("/字幕记录/摘要"),
                                base.path() + QStringLiteral("/字幕记录")})
        EXPECT_EQ(permissionsOf(path), mode_t(0700)) << path.toStdString();

    const QByteArray bytes = contents(store.conversationFile(conversation));
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonArray stored = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(stored.size(), 3);
    // keys() comes back sorted, so this fixes which keys exist, not their order in the file.
    QStringList keys = stored[0].toObject().keys();
    EXPECT_EQ(keys, (QStringList{"answer", "citations", "id", "question", "sentAt"}));
    // A turn without a time leaves the key out rather than storing null.
    EXPECT_EQ(stored[1].toObject().keys(), (QStringList{"answer", "citations", "id", "question"}));
    EXPECT_EQ(stored[0]["id"].toString(), uuidString(a.id));
    EXPECT_EQ(stored[0]["id"].toString(), stored[0]["id"].toString().toUpper());
    EXPECT_EQ(stored[0]["sentAt"].toDouble(), 795003000.125);
    EXPECT_EQ(stored[0]["citations"][0].toObject(),
              (QJsonObject{{"url", "https://example.org/a%20b?q=1"}, {"title", "Example"}}));
}

TEST_F(FollowUpStoreTest, ATurnAlreadyStoredIsNotAddedTwiceButTheFileIsRewritten) {
    const FollowUpTurn a = turn("a");
    ASSERT_TRUE(store.append(a, conversation));
    const QString path = store.conversationFile(conversation);
    const QDateTime before = QFileInfo(path).lastModified();
    FollowUpTurn again = turn("changed");
    // Same id, different question: the id alone makes it a duplicate, and the stored turn wins, so
    // "a" stays and "changed" is dropped.
    again.id = a.id;
    EXPECT_EQ(store.append(again, conversation).value(), QList<FollowUpTurn>{a});
    EXPECT_EQ(store.load(conversation).value(), QList<FollowUpTurn>{a});
    // Equal is allowed because two quick writes can fall within one tick of the file system's
    // clock.
    EXPECT_GE(QFileInfo(path).lastModified(), before);
}

// A source's address is kept as the text it came as: parsed and encoded again, some would
// change at the first save ("#" in a fragment, "%41", an upper-case scheme) and some at every
// save. A file an earlier build wrote (its addresses encoded) reads and rewrites the same.
TEST_F(FollowUpStoreTest, ASourceAddressIsStoredAsReceivedAndRewritesByteForByte) {
    const QString path = store.conversationFile(conversation);
    for (const QString& address :
         {QStringLiteral("https://a.org/x[1]#b#c"), QStringLiteral("http://a/#[#"),
          QStringLiteral("http://a/[##"), QStringLiteral("HTTP://B.org"),
          QStringLiteral("https://a.org/é?q=é#é"), QStringLiteral("https://a.org/x?%41"),
          QStringLiteral("https://a.org/x[1]#b%23c"), QStringLiteral("https://[::1]:8080/a[")}) {
        SCOPED_TRACE(address.toStdString());
        // Without this, append would return the earlier addresses' turns as well and the one-turn
        // comparisons would fail.
        QFile::remove(path);
        FollowUpTurn asked = turn("q");
        asked.citations = {FollowUpCitation{address, QStringLiteral("Source")}};
        ASSERT_EQ(store.append(asked, conversation).value(), QList<FollowUpTurn>{asked});
        const QByteArray written = contents(path);
        // Read from the JSON directly, so a change made on saving can't be hidden by an opposite
        // one on loading.
        EXPECT_EQ(QJsonDocument::fromJson(written).array()[0][u"citations"][0][u"url"].toString(),
                  address);

        const QList<FollowUpTurn> loaded = store.load(conversation).value();
        EXPECT_EQ(loaded, QList<FollowUpTurn>{asked});
        // Appending a turn already stored adds nothing but saves what was loaded, which shows a
        // load and save cycle leaves the bytes alone.
        EXPECT_EQ(store.append(loaded.last(), conversation).value(), loaded);
        EXPECT_EQ(contents(path), written);
        EXPECT_TRUE(loaded.last().citations[0].address().isValid());
    }
    // An address that is none drops that source alone: the turn still reads.
    write(path, contents(path).replace("https://[::1]:8080/a[", "https://a b/"));
    // The file still holds the loop's last address, the very text replaced above; with another
    // address last, nothing would be replaced.
    const auto damaged = store.load(conversation);
    ASSERT_TRUE(damaged);
    ASSERT_EQ(damaged->size(), 1);
    EXPECT_TRUE(damaged->first().citations.isEmpty());
}

TEST_F(FollowUpStoreTest, AppendsFromTwoThreadsLoseNothing) {
    constexpr int perThread = 40;
    std::vector<FollowUpTurn> first, second;
    for (int i = 0; i < perThread; ++i) {
        first.push_back(turn(QStringLiteral("first %1").arg(i)));
        second.push_back(turn(QStringLiteral("second %1").arg(i)));
    }
    // Two stores over one folder, as two tasks would hold them.
    const FollowUpStore other(folder);
    // Failures are counted and checked after the joins, as an ASSERT inside a lambda would leave
    // only that lambda.
    std::atomic<int> failures{0};
    std::thread one([&] {
        for (const FollowUpTurn& t : first)
            if (!store.append(t, conversation))
                ++failures;
    });
    std::thread two([&] {
        for (const FollowUpTurn& t : second)
            if (!other.append(t, conversation))
                ++failures;
    });
    // Both threads use this test's locals by reference, so they must end before the results are
    // read.
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    const QList<FollowUpTurn> stored = store.load(conversation).value();
    // If two appends read the same list and each wrote it back, one turn would vanish and the
    // total fall below 80.
    ASSERT_EQ(stored.size(), 2 * perThread);
    for (const FollowUpTurn& t : first)
        EXPECT_TRUE(stored.contains(t));
    for (const FollowUpTurn& t : second)
        EXPECT_TRUE(stored.contains(t));
    // Each thread's turns keep their order.
    EXPECT_LT(stored.indexOf(first.front()), stored.indexOf(first.back()));
}

TEST_F(FollowUpStoreTest, ADamagedConversationIsReportedAndLeftAsItWas) {
    const QString path = store.conversationFile(conversation);
    // In turn: no JSON, an object instead of an array, a turn without citations, and an id that is
    // no UUID. One bad turn fails the whole file.
    const QByteArray cases[] = {
        "not json",
        "{\"id\":1}",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","question":"q","answer":"a"}])",
        R"([{"id":"nope","question":"q","answer":"a","citations":[]}])",
    };
    for (const QByteArray& bytes : cases) {
        write(path, bytes);
        const auto loaded = store.load(conversation);
        ASSERT_FALSE(loaded) << bytes.constData();
        EXPECT_EQ(loaded.error().kind(), RecordError::Kind::corruptFile);
        const auto appended = store.append(turn("x"), conversation);
        ASSERT_FALSE(appended);
        EXPECT_FALSE(appended.error().description().isEmpty());
        // The refused append must not replace the unreadable file with one holding only the new
        // turn.
        EXPECT_EQ(contents(path), bytes);
    }
    // A source without its title is left out; its turn reads.
    write(
        path,
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","question":"q","answer":"a","citations":[{"url":"https://a.org"}]}])");
    const auto untitled = store.load(conversation);
    ASSERT_TRUE(untitled);
    EXPECT_TRUE(untitled->first().citations.isEmpty());
    // A turn without "sentAt" and with extra keys reads.
    write(
        path,
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","question":"q","answer":"a","citations":[],"x":1}])");
    const auto loaded = store.load(conversation);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->first().sentAt);
}

TEST_F(FollowUpStoreTest, FoldersThatCannotBeMadeFailBeforeWriting) {
    // A plain file in a parent's place blocks folder creation whatever rights the user running the
    // tests has.
    write(base.path() + QStringLiteral("/字幕记录"), "a file where a folder belongs");
    const auto appended = store.append(turn("a"), conversation);
    ASSERT_FALSE(appended);
    EXPECT_FALSE(store.saveDraft(QStringLiteral("q"), conversation));
}

TEST_F(FollowUpStoreTest, DraftsKeepTheirExactBytes) {
    ASSERT_TRUE(store.saveDraft(QStringLiteral("Why is the sky blue? 为什么"), conversation));
    EXPECT_EQ(permissionsOf(folder), mode_t(0700));
    EXPECT_EQ(contents(store.draftFile(conversation)), QByteArray("Why is the sky blue? 为什么"));
    EXPECT_EQ(store.draft(conversation).value(), QStringLiteral("Why is the sky blue? 为什么"));
    // Saving an empty draft keeps a file of zero bytes instead of removing it.
    ASSERT_TRUE(store.saveDraft(QString(), conversation));
    EXPECT_TRUE(QFileInfo::exists(store.draftFile(conversation)));
    EXPECT_EQ(QFileInfo(store.draftFile(conversation)).size(), 0);
    EXPECT_EQ(store.draft(conversation).value(), QString());

    // A leading U+FEFF is the user's text, kept at every save.
    const QString marked = QChar(0xFEFF) + QStringLiteral("\uFEFF twice");
    // Two marks in a row: a decoder that takes the first for a byte order mark would lose one at
    // each load and save.
    ASSERT_TRUE(store.saveDraft(marked, conversation));
    EXPECT_EQ(store.draft(conversation).value(), marked);
    ASSERT_TRUE(store.saveDraft(store.draft(conversation).value(), conversation));
    EXPECT_EQ(contents(store.draftFile(conversation)), marked.toUtf8());

    // The byte 0xFF never occurs in UTF-8, so the draft is reported as corrupt rather than
    // returned with replacement characters.
    write(store.draftFile(conversation), "\xff\xfe bad");
    const auto bad = store.draft(conversation);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), RecordError::Kind::corruptFile);
}
