#pragma once

#include <QByteArray>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace parvane::PropertyList {

/// What a binary property list may hold before it is read. The file names its objects once and
/// containers refer to them, so a small file can describe an enormous tree (each level sharing
/// its children doubles it); the limits count the tree as it unfolds, not the file.
struct Limits {
    int maxDepth = 128;                            ///< containers inside containers
    qint64 maxValues = 200'000;                    ///< values of the unfolded tree
    qint64 maxPayload = qint64(64) * 1024 * 1024;  ///< bytes of texts and data, unfolded
    qint64 maxFileSize = qint64(64) * 1024 * 1024; ///< bytes of the file itself
};

/// Whether a date (seconds from 2001-01-01 UTC) lies in the range every form of the file
/// keeps alike, from late 1932 to January 2069: the writer, the binary check and the XML
/// reading all use this one range.
bool dateStorable(double seconds);

/// Whether `bytes` is a well-formed binary property list ("bplist00") that stays within
/// `limits` and holds only what libplist reads safely: booleans, integers, reals, dates of 8
/// bytes, data, texts without NUL characters, arrays and dictionaries with text keys. Walks the
/// objects without recursion and without building anything, and stops at the first breach, so
/// any input of any size is judged in time proportional to the limits.
bool isSafeBinary(const QByteArray& bytes, const Limits& limits = {});

/// The dictionary a binary property list holds; none when the bytes fail `isSafeBinary` or the
/// root is not a dictionary. Dates come back as `Date` holding the file's seconds exactly,
/// integers as qint64; what `writeBinary` wrote reads back as values it writes to the same bytes.
std::optional<QVariantMap> readBinaryDictionary(const QByteArray& bytes, const Limits& limits = {});

/// The binary property list (version 1.0) of `values`, as the store files hold them (the
/// account archive's preference snapshot too); none when a value has no property-list type or
/// is a date outside the range kept. The same values always give the same bytes: each text,
/// number, date and data is written once and shared, dates are rounded to the microsecond and
/// a text is cut at a NUL character.
std::optional<QByteArray> writeBinary(const QVariantMap& values);

/// A property list of either form (binary or XML) in the store's types; none when the bytes
/// are no property list, nest deeper than 64 levels, or hold a kind the store does not keep
/// (keyed-archive identifiers).
std::optional<QVariant> decode(const QByteArray& bytes);

/// The value as it reads back after a trip through a file (a QStringList becomes a
/// QVariantList, an int a qint64, a QDateTime a Date); invalid when it has no stored type.
QVariant normalised(const QVariant& value);

} // namespace parvane::PropertyList
