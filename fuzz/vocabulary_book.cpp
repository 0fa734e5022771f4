// The vocabulary book file: decoded, its folders placed as the page shows them, encoded and
// decoded again, which must give the same book; placing a placed book moves nothing, and no
// word placed at the top stands beside a word of its key.
#include "dictionary/WordDatabase.h"
#include "records/VocabularyBook.h"

#include <QSet>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<VocabularyBook::Decoded> book = VocabularyBook::decode(bytes);
    if (!book)
        return 0;
    const QList<BookWord> before = book->words;
    VocabularyBook::repairedInView(book->folders, book->words);
    if (VocabularyBook::repairedInView(book->folders, book->words))
        std::abort();
    QSet<QString> topKeys;
    for (const BookWord& word : before)
        if (!word.folder)
            topKeys.insert(WordDatabase::key(word.entry.word));
    for (qsizetype i = 0; i < book->words.size(); ++i) {
        if (book->words[i].folder == before[i].folder)
            continue;
        const QString key = WordDatabase::key(book->words[i].entry.word);
        if (topKeys.contains(key))
            std::abort();
        topKeys.insert(key);
    }
    const std::optional<VocabularyBook::Decoded> again =
        VocabularyBook::decode(VocabularyBook::encode(book->folders, book->words));
    if (!again || again->folders != book->folders || again->words != book->words)
        std::abort();
    return 0;
}
