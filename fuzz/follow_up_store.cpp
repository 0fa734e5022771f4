// The follow-up store's two files of a summary: the conversation (a JSON list of turns) and the
// unsent question (UTF-8 text), read from disk as the summary sheet does. What reads is written
// again and must read back as written; the first byte chooses which file the rest is.
#include "records/FollowUpStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    if (size == 0)
        return 0;
    static QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                                    ? QStringLiteral("/dev/shm/parvane-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/parvane-fuzz-XXXXXX")};
    static const FollowUpStore store(folder.path() + QStringLiteral("/追问"));
    static const QUuid summary = QUuid::fromString(u"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    QDir().mkpath(store.folder());
    const bool draft = data[0] & 1;
    const QString path = draft ? store.draftFile(summary) : store.conversationFile(summary);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    file.close();
    if (draft) {
        if (const RecordResult<QString> text = store.draft(summary)) {
            if (!store.saveDraft(*text, summary) || store.draft(summary).value() != *text)
                std::abort();
        }
    } else if (const RecordResult<QList<FollowUpTurn>> turns = store.load(summary)) {
        // Appending a turn already stored rewrites the file from what was read: the same
        // turns, every text as it was (a citation's address too), reading back as written.
        if (!turns->isEmpty()) {
            const RecordResult<QList<FollowUpTurn>> again = store.append(turns->last(), summary);
            if (!again || *again != *turns || store.load(summary).value() != *turns)
                std::abort();
        }
    }
    QFile::remove(path);
    return 0;
}
