// A dictionary database file from damaged bytes, opened read-only and asked the lookups of the
// words page (English, Chinese, a form of a word); any answer or a clear error is fine, a
// crash or a hang is not.
#include "dictionary/WordDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    static QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/parvane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/parvane-fuzz-XXXXXX")};
    static const QString path = folder.path() + QStringLiteral("/main.sqlite");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const WordDatabase::GlossaryFinder noGlossary = [](const QString&) {
        return std::optional<WordDatabase::GlossaryTerm>();
    };
    for (const QString& query : {QStringLiteral("apple"), QStringLiteral("apples"),
                                 QStringLiteral("苹果"), QStringLiteral("run")})
        (void)WordDatabase::lookup(query, path, noGlossary, CancellationToken());
    return 0;
}
