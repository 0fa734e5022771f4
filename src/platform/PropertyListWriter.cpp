// Writes binary property lists (version 1.0) in the store's types.
#include "platform/Date.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <cmath>
#include <cstring>
#include <vector>

namespace parvane::PropertyList {
namespace {

// A text as the file keeps it: cut at its first NUL character (the readers refuse one, and
// the file has always held the text before it).
QString storedText(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

// The date as the file holds it: rounded to the nearest microsecond (a carry moves to the
// seconds); none when it rounds outside the range. Whole seconds plus microseconds as a
// double lie within a quarter of a microsecond of them, so a date read back rounds to the
// same two numbers and rewrites to the same bytes.
std::optional<double> storedDate(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 4294967296.0) // far outside the range
        return std::nullopt;
    double whole = std::floor(seconds);
    long micro = std::lround((seconds - whole) * 1e6);
    if (micro >= 1'000'000) {
        whole += 1;
        micro -= 1'000'000;
    }
    if (!dateStorable(whole))
        return std::nullopt;
    return whole + double(micro) / 1e6;
}

void appendBigEndian(QByteArray& out, quint64 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The fewest of 1, 2, 4 or 8 bytes that hold `value`.
int bytesFor(quint64 value) {
    return value < (1ull << 8) ? 1 : value < (1ull << 16) ? 2 : value < (1ull << 32) ? 4 : 8;
}

int log2Of(int bytes) {
    return bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
}

void appendInteger(QByteArray& out, quint64 value, int bytes) {
    out.append(char(0x10 | log2Of(bytes)));
    appendBigEndian(out, value, bytes);
}

// A marker with its count: in the low nibble, or after it as an integer from 15 on.
void appendMarker(QByteArray& out, int type, quint64 count) {
    if (count < 15) {
        out.append(char(type | int(count)));
        return;
    }
    out.append(char(type | 0x0F));
    appendInteger(out, count, bytesFor(count));
}

void appendReal(QByteArray& out, int type, double value, bool eightBytes) {
    out.append(char(type | (eightBytes ? 3 : 2)));
    if (eightBytes) {
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        appendBigEndian(out, bits, 8);
    } else {
        const float single = float(value);
        quint32 bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        appendBigEndian(out, bits, 4);
    }
}

// Writes binary property lists (version 1.0). Objects are numbered depth first from the root,
// and every value of the same kind and content (a text, a number, a date, data) is written
// once and referred to wherever it appears, so the same values always give the same bytes.
class Writer {
public:
    std::optional<QByteArray> write(const QVariantMap& root) {
        if (add(QVariant(root)) < 0)
            return std::nullopt;
        QByteArray out("bplist00");
        std::vector<quint64> offsets;
        offsets.reserve(objects_.size());
        const int refSize = bytesFor(objects_.size());
        for (const Object& object : objects_) {
            offsets.push_back(quint64(out.size()));
            out += object.bytes;
            for (const qsizetype child : object.children)
                appendBigEndian(out, quint64(child), refSize);
        }
        const quint64 table = quint64(out.size());
        const int offsetSize = bytesFor(table);
        for (const quint64 offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        out.append(6, '\0');
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBigEndian(out, quint64(objects_.size()), 8);
        appendBigEndian(out, 0, 8); // the root is the first object
        appendBigEndian(out, table, 8);
        return out;
    }

private:
    struct Object {
        QByteArray bytes;                // the marker, its count and any content
        std::vector<qsizetype> children; // the references that follow, of a container
    };

    // The number of the object holding `value`; -1 when it has no stored form.
    qsizetype add(const QVariant& value) {
        QByteArray leaf;
        switch (value.typeId()) {
        case QMetaType::Bool:
            leaf.append(char(value.toBool() ? 0x09 : 0x08));
            return shared(leaf);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long: {
            // A negative number takes all eight bytes, as the readers sign-extend nothing.
            const qint64 number = value.toLongLong();
            appendInteger(leaf, quint64(number), number < 0 ? 8 : bytesFor(quint64(number)));
            return shared(leaf);
        }
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            appendInteger(leaf, value.toULongLong(), bytesFor(value.toULongLong()));
            return shared(leaf);
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            appendReal(leaf, 0x20, number, double(float(number)) != number);
            return shared(leaf);
        }
        case QMetaType::QString:
            return shared(text(value.toString()));
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            appendMarker(leaf, 0x40, quint64(bytes.size()));
            leaf += bytes;
            return shared(leaf);
        }
        case QMetaType::QDateTime:
            return add(QVariant::fromValue(Date::fromDateTime(value.toDateTime())));
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList items = value.toList();
            const qsizetype at = container(0xA0, items.size());
            for (const QVariant& item : items) {
                const qsizetype child = add(item);
                if (child < 0)
                    return -1;
                objects_[at].children.push_back(child);
            }
            return at;
        }
        case QMetaType::QVariantMap: {
            // Keys as stored; a key that its cut makes equal to another gives way to the later.
            QMap<QString, QVariant> members;
            const QVariantMap map = value.toMap();
            for (auto it = map.begin(); it != map.end(); ++it)
                members.insert(storedText(it.key()), it.value());
            const qsizetype at = container(0xD0, members.size());
            std::vector<qsizetype> values;
            for (auto it = members.begin(); it != members.end(); ++it) {
                const qsizetype key = shared(text(it.key()));
                objects_[at].children.push_back(key);
                const qsizetype child = add(it.value());
                if (child < 0)
                    return -1;
                values.push_back(child);
            }
            objects_[at].children.insert(objects_[at].children.end(), values.begin(), values.end());
            return at;
        }
        default:
            if (value.metaType() == QMetaType::fromType<Date>()) {
                const std::optional<double> seconds = storedDate(value.value<Date>().seconds);
                if (!seconds)
                    return -1;
                appendReal(leaf, 0x30, *seconds, true);
                return shared(leaf);
            }
            return -1;
        }
    }

    // A text in ASCII when it is, else in UTF-16 (every unit as it stands).
    static QByteArray text(const QString& value) {
        const QString stored = storedText(value);
        QByteArray out;
        const bool ascii =
            std::all_of(stored.begin(), stored.end(), [](QChar c) { return c.unicode() < 0x80; });
        appendMarker(out, ascii ? 0x50 : 0x60, quint64(stored.size()));
        for (const QChar c : stored) {
            if (!ascii)
                out.append(char(c.unicode() >> 8));
            out.append(char(c.unicode() & 0xFF));
        }
        return out;
    }

    qsizetype shared(const QByteArray& leaf) {
        const auto found = leaves_.constFind(leaf);
        if (found != leaves_.constEnd())
            return *found;
        objects_.push_back(Object{leaf, {}});
        leaves_.insert(leaf, qsizetype(objects_.size() - 1));
        return qsizetype(objects_.size() - 1);
    }

    qsizetype container(int type, qsizetype count) {
        Object object;
        appendMarker(object.bytes, type, quint64(count));
        objects_.push_back(std::move(object));
        return qsizetype(objects_.size() - 1);
    }

    std::vector<Object> objects_;
    QHash<QByteArray, qsizetype> leaves_;
};

} // namespace

std::optional<QByteArray> writeBinary(const QVariantMap& values) {
    return Writer().write(values);
}

} // namespace parvane::PropertyList
