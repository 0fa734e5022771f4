/*
 * Packs ascending numbers into few bytes by storing the gaps between them, and unpacks them with a
 * check on each gap. For example 5 and 300 become the gaps 5 and 295, stored as 05 A7 02.
 */
#include "dictionary/GlossPostings.h"

namespace parvane::GlossPostings {

namespace {

// Far above any number of glosses; keeps a damaged list from running past the integers.
constexpr qint64 largest = qint64(1) << 40;

} // namespace

QByteArray encode(const std::vector<qint64>& numbers) {
    QByteArray bytes;
    bytes.reserve(qsizetype(numbers.size()) * 2);
    qint64 previous = 0;
    for (const qint64 number : numbers) {
        // Unsigned, so that the shifts below end at zero. A descending pair would wrap to a huge
        // gap, which `decode` refuses.
        quint64 difference = quint64(number - previous);
        previous = number;
        while (difference >= 0x80) {
            bytes.append(char(0x80 | (difference & 0x7F)));
            difference >>= 7;
        }
        bytes.append(char(difference));
    }
    return bytes;
}

bool decode(QByteArrayView bytes, std::vector<qint64>& out) {
    // `out` may already hold other lists; a failure cuts it back to this length and leaves them
    // intact.
    const size_t kept = out.size();
    qint64 number = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        quint64 difference = 0;
        int shift = 0;
        for (;;) {
            // Six groups, at shifts 0 to 35, are enough for 2^40; a seventh is refused before it
            // is read.
            if (i == bytes.size() || shift > 35) {
                out.resize(kept);
                return false;
            }
            const auto byte = quint8(bytes[i++]);
            difference |= quint64(byte & 0x7F) << shift;
            shift += 7;
            if (!(byte & 0x80))
                break;
        }
        if (difference == 0 || difference > quint64(largest - number)) {
            out.resize(kept);
            return false;
        }
        number += qint64(difference);
        out.push_back(number);
    }
    return true;
}

} // namespace parvane::GlossPostings
