#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

// The lists of gloss numbers that the Chinese gram index stores, one list per gram: ascending
// numbers, each written as its difference from the one before (the first as itself) in seven-bit
// groups, low group first, the high bit set on every group but a number's last.
namespace parvane::GlossPostings {

/// The stored form of `numbers`, which must be positive and strictly ascending.
QByteArray encode(const std::vector<qint64>& numbers);

/// Appends the numbers of a stored list to `out`; none (and `out` as it was) when the bytes are
/// no such list: a number cut off, a difference of zero or one past 2^40.
bool decode(QByteArrayView bytes, std::vector<qint64>& out);

} // namespace parvane::GlossPostings
