// The account archive: an archive file is read as the import reads it. A document that reads
// must be written and read back as it is; its entries are then written again with their true
// checksums (so that the checks behind them are reached) and imported into a signed-in
// account of a temporary home, which is emptied again after every input.
#include "account/ArchiveDocument.h"
#include "account/LocalAccountArchive.h"
#include "platform/Defaults.h"
#include "workspace/AccountWorkspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

namespace {

using namespace parvane;

// The temporary home: in memory where the machine has it, since every input writes files.
struct Home {
    QTemporaryDir dir{QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/parvane-fuzz-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/parvane-fuzz-XXXXXX")};
    QString archive;

    Home() {
        for (const char* name : {"home", "data", "config", "cache"})
            QDir().mkpath(dir.path() + QLatin1Char('/') + QLatin1String(name));
        setenv("HOME", qPrintable(dir.path() + QStringLiteral("/home")), 1);
        setenv("XDG_DATA_HOME", qPrintable(dir.path() + QStringLiteral("/data")), 1);
        setenv("XDG_CONFIG_HOME", qPrintable(dir.path() + QStringLiteral("/config")), 1);
        setenv("XDG_CACHE_HOME", qPrintable(dir.path() + QStringLiteral("/cache")), 1);
        Defaults::resetForTesting();
        AccountWorkspace::activate(QStringLiteral("6F1C2B3A-0000-4000-8000-00000000A11C"));
        archive = dir.path() + QStringLiteral("/home/archive.json");
    }

    void empty() {
        const QString parvane = AccountWorkspace::applicationSupport() + QStringLiteral("/Parvane");
        QDir(parvane).removeRecursively();
    }
};

// What the writer keeps of a document (it writes its own format and version).
bool sameDocument(const ArchiveDocument::Archive& a, const ArchiveDocument::Archive& b) {
    const bool sameDate =
        !std::isfinite(a.exportedAt.seconds) || a.exportedAt.seconds == b.exportedAt.seconds;
    return sameDate && a.entries == b.entries && a.preferences == b.preferences;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Home home;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const ArchiveResult<ArchiveDocument::Archive> decoded = ArchiveDocument::decode(bytes);
    if (!decoded)
        return 0;
    ArchiveDocument::Archive archive = decoded.value();
    bool validPaths = true;
    for (ArchiveDocument::Entry& entry : archive.entries) {
        validPaths = ArchiveDocument::validPath(entry.path) && validPaths;
        entry.sha256 = ArchiveDocument::checksum(entry.data);
    }
    const QByteArray written = ArchiveDocument::encode(archive);
    const ArchiveResult<ArchiveDocument::Archive> reread = ArchiveDocument::decode(written);
    // Paths the import refuses need not survive; all else must.
    if (!reread || (validPaths && !sameDocument(archive, reread.value())))
        std::abort(); // what is written is not read back as it was

    QFile file(home.archive);
    if (!file.open(QIODevice::WriteOnly) || file.write(written) != written.size())
        std::abort();
    file.close();
    (void)LocalAccountArchive::importFile(home.archive);
    home.empty();
    return 0;
}
