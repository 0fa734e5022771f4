#include "platform/PropertyList.h"

#include "platform/Date.h"
#include "platform/Defaults.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <plist/plist.h>
#include <vector>

namespace parvane::PropertyList {

bool dateStorable(double seconds) {
    // The library's XML reader holds a date as 32-bit whole seconds and microseconds, and gives
    // the lowest of those seconds for any date it cannot hold, so that one is left out too.
    constexpr double lowest = -2147483647.0;
    constexpr double end = 2147483648.0;
    return std::isfinite(seconds) && seconds >= lowest && seconds < end;
}

namespace {

// The text of UTF-8 bytes, a leading U+FEFF kept as the character it is (QString::fromUtf8
// would take it for a byte-order mark and drop it, and the text would lose it at each save).
QString textOf(const char* bytes, qsizetype size) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes, size));
}

// Calls `member(key, item)` for each member of the dictionary `node` in order, until it
// answers false; false when it did.
template <typename F> bool eachMember(plist_t node, F&& member) {
    bool ok = true;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(node, &iter);
    for (;;) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(node, iter, &key, &item);
        if (!key)
            break;
        ok = member(const_cast<const char*>(key), item);
        free(key);
        if (!ok)
            break;
    }
    free(iter);
    return ok;
}

QVariant fromPlist(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return QVariant::fromValue(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return textOf(text, qsizetype(length));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray value(bytes, qsizetype(length));
        free(bytes);
        return value;
    }
    case PLIST_DATE: {
        // A date of an XML file, in whole seconds. (Binary files are read by Walk, as the
        // library truncates what it gives out of a date; see there.)
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return QVariant::fromValue(Date{double(sec) + double(usec) / 1e6});
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list.append(fromPlist(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        eachMember(node, [&](const char* key, plist_t item) {
            map.insert(textOf(key, qsizetype(std::strlen(key))), fromPlist(item));
            return true;
        });
        return map;
    }
    default:
        return {};
    }
}

// --- checking and reading a binary property list ----------------------------------------------
//
// The library's binary reader trusts what it reads: a text holding a NUL character in its
// UTF-16 form fails an assertion in its release build, it recurses once per level of nesting,
// and it copies an object afresh for every reference to it. So the file is walked here, object
// by object, with the library's reading of the format, and read here only when it is sound and
// small.

constexpr qsizetype headerSize = 8;   // "bplist00"
constexpr qsizetype trailerSize = 32; // 6 unused, offset size, ref size, 3 × 64-bit numbers

quint64 bigEndian(const uchar* p, int bytes) {
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

// The big-endian real of 4 or 8 bytes at `p`.
double realAt(const uchar* p, bool eightBytes) {
    if (eightBytes) {
        const quint64 bits = bigEndian(p, 8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    const quint32 bits = quint32(bigEndian(p, 4));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Checks a binary property list (`run`) and, once it is sound, reads its values (`root`). The
// values are read here rather than by the library, which gives a date out only as whole
// seconds and microseconds, truncated towards zero and with the fraction's sign lost before
// 2001 (-0.5 comes out as +0.5): here a date is the file's double as it stands.
class Walk {
public:
    Walk(const QByteArray& bytes, const Limits& limits)
        : data_(reinterpret_cast<const uchar*>(bytes.constData())), size_(bytes.size()),
          limits_(limits) {}

    /// The root's value, after `run` found the file sound.
    QVariant root() const { return value(root_); }

    bool run() {
        if (size_ < headerSize + trailerSize || size_ > limits_.maxFileSize ||
            std::memcmp(data_, "bplist00", headerSize) != 0)
            return false;
        const uchar* trailer = data_ + size_ - trailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        count_ = bigEndian(trailer + 8, 8);
        const quint64 root = bigEndian(trailer + 16, 8);
        const quint64 table = bigEndian(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count_ == 0 ||
            root >= count_ || table < quint64(headerSize) || table >= quint64(size_ - trailerSize))
            return false;
        // The offset table lies between the objects and the trailer.
        const quint64 tableRoom = quint64(size_ - trailerSize) - table;
        if (count_ > tableRoom / quint64(offsetSize_))
            return false;
        table_ = qsizetype(table);
        root_ = root;

        std::vector<std::pair<quint64, int>> pending{{root, 1}};
        values_ = 1;
        while (!pending.empty()) {
            const auto [index, depth] = pending.back();
            pending.pop_back();
            if (!visit(index, depth, pending))
                return false;
        }
        return true;
    }

private:
    // The value of object `index`, read as the library reads it (an integer of 16 bytes gives
    // its low 8, a set is an array, a later key replaces an earlier one) except for dates and
    // for an unpaired UTF-16 surrogate, which is kept where the library drops it or pairs it
    // with whatever follows. Every read stays within what `run` checked, and the nesting is
    // no deeper than its limit.
    QVariant value(quint64 index) const {
        qsizetype at = objectAt(index);
        const quint8 marker = data_[at++];
        const quint8 low = marker & 0x0F;
        quint64 count = 0;
        switch (marker & 0xF0) {
        case 0x00:
            return low == 0x09;
        case 0x10: {
            const int bytes = 1 << low;
            return QVariant::fromValue(
                qint64(bytes == 16 ? bigEndian(data_ + at + 8, 8) : bigEndian(data_ + at, bytes)));
        }
        case 0x20:
            return realAt(data_ + at, low == 3);
        case 0x30:
            return QVariant::fromValue(Date{realAt(data_ + at, true)});
        case 0x40:
            length(low, at, count);
            return QByteArray(reinterpret_cast<const char*>(data_ + at), qsizetype(count));
        case 0x50:
            length(low, at, count);
            return textOf(reinterpret_cast<const char*>(data_ + at), qsizetype(count));
        case 0x60: {
            length(low, at, count);
            QStringDecoder decoder(QStringConverter::Utf16BE,
                                   QStringConverter::Flag::ConvertInitialBom);
            return QString(decoder.decode(
                QByteArrayView(reinterpret_cast<const char*>(data_ + at), 2 * qsizetype(count))));
        }
        case 0xA0:
        case 0xC0: {
            length(low, at, count);
            QVariantList list;
            list.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i)
                list.append(value(reference(at, i)));
            return list;
        }
        case 0xD0: {
            length(low, at, count);
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i)
                map.insert(value(reference(at, i)).toString(), value(reference(at, count + i)));
            return map;
        }
        default:
            return {};
        }
    }

    // The `i`th reference of the list at `at`.
    quint64 reference(qsizetype at, quint64 i) const {
        return bigEndian(data_ + at + qsizetype(i) * refSize_, refSize_);
    }

    // Where object `index` starts, or -1 when the offset table points outside the objects.
    qsizetype objectAt(quint64 index) const {
        const quint64 offset =
            bigEndian(data_ + table_ + qsizetype(index) * offsetSize_, offsetSize_);
        if (offset < quint64(headerSize) || offset >= quint64(table_))
            return -1;
        return qsizetype(offset);
    }

    // The count that follows a marker: its low nibble, or for 0xF an integer object after it.
    // `at` moves past what was read.
    bool length(quint8 low, qsizetype& at, quint64& out) const {
        if (low != 0x0F) {
            out = low;
            return true;
        }
        if (at >= table_ || (data_[at] & 0xF0) != 0x10 || (data_[at] & 0x0F) > 3)
            return false;
        const int bytes = 1 << (data_[at] & 0x0F);
        ++at;
        if (table_ - at < bytes)
            return false;
        out = bigEndian(data_ + at, bytes);
        at += bytes;
        return true;
    }

    // The count after the marker, of units of `unit` bytes that must lie before the offset
    // table; the payload limit counts `weight` bytes a unit.
    bool counted(quint8 low, qsizetype& at, int unit, int weight, quint64& count) {
        return length(low, at, count) && count <= quint64(table_ - at) / quint64(unit) &&
               payload(count * quint64(weight));
    }

    bool payload(quint64 bytes) {
        if (bytes > quint64(limits_.maxPayload) || payload_ + qint64(bytes) > limits_.maxPayload)
            return false;
        payload_ += qint64(bytes);
        return true;
    }

    // Queues `count` references read from `at`; every reference names an existing object.
    bool references(qsizetype at, quint64 count, int depth,
                    std::vector<std::pair<quint64, int>>& pending, bool keys) {
        for (quint64 i = 0; i < count; ++i) {
            const quint64 index = reference(at, i);
            if (index >= count_)
                return false;
            if (keys) {
                // A key must be a text; checked here, as the library insists on it too.
                const qsizetype key = objectAt(index);
                if (key < 0 || ((data_[key] & 0xF0) != 0x50 && (data_[key] & 0xF0) != 0x60))
                    return false;
            }
            pending.emplace_back(index, depth + 1);
        }
        return true;
    }

    bool visit(quint64 index, int depth, std::vector<std::pair<quint64, int>>& pending) {
        if (depth > limits_.maxDepth)
            return false;
        qsizetype at = objectAt(index);
        if (at < 0)
            return false;
        const quint8 marker = data_[at++];
        const quint8 low = marker & 0x0F;
        const qsizetype room = table_ - at;
        switch (marker & 0xF0) {
        case 0x00: // false and true; null and fill have no stored value
            return low == 0x08 || low == 0x09;
        case 0x10: // integer of 1, 2, 4, 8 or 16 bytes
            return low <= 4 && room >= (qsizetype(1) << low);
        case 0x20: // real of 4 or 8 bytes
            return (low == 2 || low == 3) && room >= (qsizetype(1) << low);
        case 0x30: // date: a real of 8 bytes (the library refuses any other size)
            return low == 3 && room >= 8 && dateStorable(realAt(data_ + at, true));
        case 0x40: { // data
            quint64 bytes = 0;
            return counted(low, at, 1, 1, bytes);
        }
        case 0x50: { // ASCII text; a NUL would cut it short
            quint64 bytes = 0;
            return counted(low, at, 1, 1, bytes) &&
                   std::memchr(data_ + at, 0, size_t(bytes)) == nullptr;
        }
        case 0x60: { // UTF-16 text; a NUL unit fails the library's assertion
            quint64 units = 0;
            if (!counted(low, at, 2, 3, units))
                return false;
            for (quint64 i = 0; i < units; ++i)
                if (data_[at + 2 * qsizetype(i)] == 0 && data_[at + 2 * qsizetype(i) + 1] == 0)
                    return false;
            return true;
        }
        case 0xA0:   // array
        case 0xC0:   // set, read as an array
        case 0xD0: { // dictionary: the keys' references, then the values'
            quint64 count = 0;
            if (!length(low, at, count))
                return false;
            const bool dictionary = (marker & 0xF0) == 0xD0;
            const quint64 refs = quint64(table_ - at) / quint64(refSize_);
            if (count > (dictionary ? refs / 2 : refs))
                return false;
            const quint64 children = dictionary ? 2 * count : count;
            if (children > quint64(limits_.maxValues) ||
                values_ + qint64(children) > limits_.maxValues)
                return false;
            values_ += qint64(children);
            if (!dictionary)
                return references(at, count, depth, pending, false);
            return references(at, count, depth, pending, true) &&
                   references(at + qsizetype(count) * refSize_, count, depth, pending, false);
        }
        default: // UIDs and unassigned markers
            return false;
        }
    }

    const uchar* data_;
    qsizetype size_;
    Limits limits_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 count_ = 0;
    quint64 root_ = 0;
    qsizetype table_ = 0;
    qint64 values_ = 0;
    qint64 payload_ = 0;
};

// Whether every node below `node` has a kind the store keeps, within `depth` levels.
bool storable(plist_t node, int depth) {
    if (depth <= 0)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
    case PLIST_UINT:
    case PLIST_REAL:
    case PLIST_STRING:
    case PLIST_DATA:
        return true;
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return dateStorable(double(sec));
    }
    case PLIST_ARRAY: {
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            if (!storable(plist_array_get_item(node, i), depth - 1))
                return false;
        return true;
    }
    case PLIST_DICT:
        return eachMember(node,
                          [&](const char*, plist_t item) { return storable(item, depth - 1); });
    default:
        return false;
    }
}

// The value of the tree the library read, which is freed here; none when it read nothing or
// `wanted` refuses the tree.
std::optional<QVariant> taken(plist_t root, bool (*wanted)(plist_t)) {
    if (!root)
        return std::nullopt;
    std::optional<QVariant> value;
    if (wanted(root))
        value = fromPlist(root);
    plist_free(root);
    return value;
}

} // namespace

bool isSafeBinary(const QByteArray& bytes, const Limits& limits) {
    return Walk(bytes, limits).run();
}

std::optional<QVariantMap> readBinaryDictionary(const QByteArray& bytes, const Limits& limits) {
    Walk walk(bytes, limits);
    if (!walk.run())
        return std::nullopt;
    const QVariant root = walk.root();
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root.toMap();
}

QVariant normalised(const QVariant& value) {
    // Through a file indeed, so the value is the one a reader of the stored file sees.
    const std::optional<QByteArray> file = writeBinary({{QString(), value}});
    if (!file)
        return {};
    const std::optional<QVariantMap> back = readBinaryDictionary(*file);
    return back ? back->value(QString()) : QVariant();
}

std::optional<QVariant> decode(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > Limits{}.maxFileSize)
        return std::nullopt;
    // A binary list is read here (see Walk), no deeper than the XML form.
    if (bytes.startsWith("bplist")) {
        Limits limits;
        limits.maxDepth = 64;
        Walk walk(bytes, limits);
        if (!walk.run())
            return std::nullopt;
        return walk.root();
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    return taken(root, [](plist_t node) { return storable(node, 64); });
}

} // namespace parvane::PropertyList
