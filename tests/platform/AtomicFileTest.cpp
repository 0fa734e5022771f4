// The one writer of files: a new temporary file beside the target, written whole, synced and
// renamed over it; never written through a link; with the mode it is given.
#include "platform/AtomicFile.h"

#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace parvane;
using namespace parvane::support;

namespace {

QByteArray bytesAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's mode as another program sees it on disk.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets the process's umask for one test and puts the earlier one back.
struct Umask {
    mode_t earlier;
    explicit Umask(mode_t mask) : earlier(::umask(mask)) {}
    ~Umask() { ::umask(earlier); }
};

} // namespace

TEST(AtomicFile, WritesTheBytesWithItsModeAndLeavesNothingBeside) {
    const Umask mask(022);
    const struct {
        const char* name;
        mode_t mode;
        bool earlier; // a file stands there already, with another mode
        mode_t expected;
    } cases[] = {
        {"account data", AtomicFile::ownerOnly, false, 0600},
        {"account data over an open file", AtomicFile::ownerOnly, true, 0600},
        {"a document", AtomicFile::document, false, 0644},
        {"a document over a private file", AtomicFile::document, true, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const QString path = base.path() + QStringLiteral("/file.json");
        if (c.earlier) {
            ASSERT_TRUE(put(path, "earlier"));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode == 0600 ? 0644 : 0600),
                      0);
        }
        ASSERT_TRUE(AtomicFile::save(path, "{\"a\":1}", c.mode));
        EXPECT_EQ(bytesAt(path), QByteArray("{\"a\":1}"));
        EXPECT_TRUE(S_ISREG(modeOf(path)));
        EXPECT_EQ(modeOf(path) & 07777, c.expected);
        EXPECT_EQ(entriesOf(base.path()), QStringList{QStringLiteral("file.json")});
    }
}

TEST(AtomicFile, WritesAnEmptyFile) {
    QTemporaryDir base;
    const QString path = base.path() + QStringLiteral("/draft");
    ASSERT_TRUE(put(path, "earlier"));
    ASSERT_TRUE(AtomicFile::save(path, QByteArray(), AtomicFile::ownerOnly));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

// What stands where a data file belongs and is not a regular file stays as it is, and nothing
// is written where a link points: not into a file outside, not into a device, not into a file
// a dangling link names.
TEST(AtomicFile, RefusesWhatIsNotARegularFileAndLeavesItStanding) {
    QTemporaryDir outside;
    const QString outsideFile = outside.path() + QStringLiteral("/kept.txt");
    ASSERT_TRUE(put(outsideFile, "kept"));
    const QString dangling = outside.path() + QStringLiteral("/never-made");
    enum class Kind { linkToFile, linkToDevice, danglingLink, linkToFolder, pipe, socket, folder };
    const struct {
        const char* name;
        Kind kind;
        int error;
    } cases[] = {
        {"link to a file outside", Kind::linkToFile, ELOOP},
        {"link to a device", Kind::linkToDevice, ELOOP},
        {"dangling link", Kind::danglingLink, ELOOP},
        {"link to a folder", Kind::linkToFolder, ELOOP},
        {"pipe", Kind::pipe, ENOTSUP},
        {"socket", Kind::socket, ENOTSUP},
        {"folder", Kind::folder, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        const QString path = base.path() + QStringLiteral("/.lessons.index");
        const QByteArray name = QFile::encodeName(path);
        int listening = -1;
        switch (c.kind) {
        case Kind::linkToFile:
            ASSERT_EQ(::symlink(QFile::encodeName(outsideFile).constData(), name.constData()), 0);
            break;
        case Kind::linkToDevice:
            ASSERT_EQ(::symlink("/dev/null", name.constData()), 0);
            break;
        case Kind::danglingLink:
            ASSERT_EQ(::symlink(QFile::encodeName(dangling).constData(), name.constData()), 0);
            break;
        case Kind::linkToFolder:
            ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), name.constData()),
                      0);
            break;
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            break;
        case Kind::socket: {
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            break;
        }
        case Kind::folder:
            ASSERT_TRUE(QDir().mkdir(path));
            break;
        }
        const mode_t before = modeOf(path);
        const auto written = AtomicFile::save(path, "replacement", AtomicFile::ownerOnly);
        if (listening >= 0)
            ::close(listening);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().error, c.error);
        EXPECT_EQ(modeOf(path), before); // the same kind of entry stands there
        EXPECT_EQ(entriesOf(base.path()), QStringList{QStringLiteral(".lessons.index")});
        EXPECT_EQ(bytesAt(outsideFile), QByteArray("kept"));
        EXPECT_FALSE(QFileInfo::exists(dangling));
        EXPECT_EQ(entriesOf(outside.path()), QStringList{QStringLiteral("kept.txt")});
    }
}

// A document saved where the user chose takes the place of a link there; what the link
// pointed to is left alone.
TEST(AtomicFile, ADocumentReplacesALinkWithoutWritingThroughIt) {
    QTemporaryDir outside;
    const QString outsideFile = outside.path() + QStringLiteral("/kept.txt");
    ASSERT_TRUE(put(outsideFile, "kept"));
    QTemporaryDir base;
    const QString path = base.path() + QStringLiteral("/transcript.txt");
    ASSERT_TRUE(QFile::link(outsideFile, path));
    ASSERT_TRUE(
        AtomicFile::save(path, "text", AtomicFile::document, AtomicFile::Existing::replace));
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    EXPECT_EQ(bytesAt(path), QByteArray("text"));
    EXPECT_EQ(bytesAt(outsideFile), QByteArray("kept"));
    // A folder is never replaced.
    const QString folder = base.path() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(AtomicFile::save(folder, "text", AtomicFile::document, AtomicFile::Existing::replace)
                  .error()
                  .error,
              EISDIR);
}

TEST(AtomicFile, AStreamedFileTakesTheTargetsPlaceOnlyAtCommit) {
    QTemporaryDir base;
    const QString path = base.path() + QStringLiteral("/archive");
    ASSERT_TRUE(put(path, "earlier"));
    const auto streamed = [&](bool commit) {
        AtomicFile file(path, AtomicFile::ownerOnly);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write("first "), 6);
        EXPECT_EQ(file.write("second"), 6);
        EXPECT_EQ(bytesAt(path), QByteArray("earlier"));
        const QStringList during = entriesOf(base.path());
        EXPECT_EQ(during.size(), 2);
        // The temporary's name: the file's name, a dot and six letters or digits.
        for (const QString& name : during) {
            if (name != QLatin1String("archive")) {
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^archive\\.[A-Za-z0-9]{6}$"))
                                .match(name)
                                .hasMatch())
                    << name.toStdString();
            }
        }
        if (commit) {
            EXPECT_TRUE(file.commit());
        }
        // Without a commit, the destruction removes the temporary file.
    };
    streamed(false);
    EXPECT_EQ(bytesAt(path), QByteArray("earlier"));
    EXPECT_EQ(entriesOf(base.path()), QStringList{QStringLiteral("archive")});
    {
        AtomicFile file(path, AtomicFile::ownerOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cancelled");
        file.cancel();
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(bytesAt(path), QByteArray("earlier"));
    EXPECT_EQ(entriesOf(base.path()), QStringList{QStringLiteral("archive")});
    streamed(true);
    EXPECT_EQ(bytesAt(path), QByteArray("first second"));
    EXPECT_EQ(entriesOf(base.path()), QStringList{QStringLiteral("archive")});
}

// A full disk fails the write that meets it with the system's reason, and a read-only disk
// fails the file's creation; either way the earlier file stays and nothing is left beside it.
TEST(AtomicFile, AFullOrReadOnlyDiskFailsWithItsReasonAndKeepsTheEarlierFile) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        SmallDisk disk(256 * 1024);
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a small file system here";
        const QString folder = disk.path() + QStringLiteral("/records");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/lesson.json");
        ASSERT_TRUE(AtomicFile::save(path, "earlier", AtomicFile::ownerOnly));
        if (readOnly)
            ASSERT_TRUE(disk.setReadOnly(true));
        else
            disk.fill();
        for (const qsizetype length : {qsizetype(10), qsizetype(512 * 1024)}) {
            SCOPED_TRACE(length);
            const auto written =
                AtomicFile::save(path, QByteArray(length, 'x'), AtomicFile::ownerOnly);
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().error, readOnly ? EROFS : ENOSPC);
            EXPECT_EQ(bytesAt(path), QByteArray("earlier"));
            EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("lesson.json")});
        }
        if (readOnly)
            disk.setReadOnly(false);
    }
}
