// The vocabulary book file: decoded, its folders placed as the page shows them, encoded and
// decoded again, which must give the same book; placing a placed book moves nothing.
#include "records/VocabularyBook.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace parvane;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<VocabularyBook::Decoded> book = VocabularyBook::decode(bytes);
    if (!book)
        return 0;
    VocabularyBook::repairedInView(book->folders, book->words);
    if (VocabularyBook::repairedInView(book->folders, book->words))
        std::abort();
    const std::optional<VocabularyBook::Decoded> again =
        VocabularyBook::decode(VocabularyBook::encode(book->folders, book->words));
    if (!again || again->folders != book->folders || again->words != book->words)
        std::abort();
    return 0;
}
