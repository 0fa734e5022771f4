#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <cstring>

namespace parvane::test {

/// Writes binary property lists object by object, so a test can make any shape the format
/// allows: shared children, deep nesting, texts holding NUL characters.
class BinaryPlistBuilder {
public:
    /// Adds an object and returns its index, for references to it.
    int add(const QByteArray& encoded) {
        objects_.append(encoded);
        return int(objects_.size() - 1);
    }
    int utf16(const QString& text) { return add(header(0x60, text.size()) + units(text)); }
    int ascii(const QByteArray& text) { return add(header(0x50, text.size()) + text); }
    int integer(quint64 value) {
        QByteArray bytes(9, '\0');
        bytes[0] = char(0x13);
        qToBigEndian(value, bytes.data() + 1);
        return add(bytes);
    }
    /// A date of 8 bytes holding `seconds` as it stands.
    int date(double seconds) {
        QByteArray bytes(9, '\0');
        bytes[0] = char(0x33);
        quint64 bits = 0;
        std::memcpy(&bits, &seconds, sizeof bits);
        qToBigEndian(bits, bytes.data() + 1);
        return add(bytes);
    }
    int array(const QList<int>& children) {
        return add(header(0xA0, children.size()) + references(children));
    }
    int dictionary(const QList<int>& keys, const QList<int>& values) {
        return add(header(0xD0, keys.size()) + references(keys) + references(values));
    }
    /// Adds an array with `count` references to `child` (`count` may exceed what a real writer
    /// would make of one object).
    int repeated(int child, int count) {
        QList<int> children(count, child);
        return array(children);
    }

    QByteArray build(int root) const {
        QByteArray out("bplist00");
        QList<quint64> offsets;
        for (const QByteArray& object : objects_) {
            offsets.append(quint64(out.size()));
            out += object;
        }
        const quint64 table = quint64(out.size());
        for (quint64 offset : offsets) {
            char bytes[4];
            qToBigEndian(quint32(offset), bytes);
            out.append(bytes, 4);
        }
        QByteArray trailer(32, '\0');
        trailer[6] = 4; // offset size
        trailer[7] = char(refSize);
        qToBigEndian(quint64(objects_.size()), trailer.data() + 8);
        qToBigEndian(quint64(root), trailer.data() + 16);
        qToBigEndian(table, trailer.data() + 24);
        return out + trailer;
    }

    static constexpr int refSize = 4;

private:
    static QByteArray header(int type, qsizetype count) {
        QByteArray out;
        if (count < 15) {
            out.append(char(type | int(count)));
        } else {
            out.append(char(type | 0x0F));
            out.append(char(0x12));
            char bytes[4];
            qToBigEndian(quint32(count), bytes);
            out.append(bytes, 4);
        }
        return out;
    }
    static QByteArray units(const QString& text) {
        QByteArray out;
        for (QChar c : text) {
            out.append(char(c.unicode() >> 8));
            out.append(char(c.unicode() & 0xFF));
        }
        return out;
    }
    static QByteArray references(const QList<int>& indexes) {
        QByteArray out;
        for (int index : indexes) {
            char bytes[4];
            qToBigEndian(quint32(index), bytes);
            out.append(bytes, refSize);
        }
        return out;
    }

    QList<QByteArray> objects_;
};

} // namespace parvane::test
