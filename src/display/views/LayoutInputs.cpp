/*
 * Comparisons that tell whether an existing text layout can be kept, and up to which character.
 */
#include "display/views/LayoutInputs.h"

#include <algorithm>
#include <cstring>

namespace parvane::LayoutInputs {

qsizetype commonPrefix(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    // Whole blocks first: a long transcript shares thousands of characters with its last state.
    constexpr qsizetype block = 512;
    // With 1100 equal characters in texts of 1200, the blocks reach 1024 and the single steps find
    // the last 76.
    qsizetype i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block * sizeof(QChar)) == 0)
        i += block;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Equality of QFont leaves out the resolve mask, so it is compared separately.
bool sameFont(const QFont& a, const QFont& b) {
    return a == b && a.resolveMask() == b.resolveMask();
}

bool sameTextOption(const QTextOption& a, const QTextOption& b) {
    return a.textDirection() == b.textDirection() && a.alignment() == b.alignment() &&
           a.wrapMode() == b.wrapMode() && a.flags() == b.flags();
}

} // namespace parvane::LayoutInputs
