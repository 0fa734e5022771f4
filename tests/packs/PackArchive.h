/*
 * Tar members are appended to one buffer as 512-byte header blocks, each followed by its padded
 * content. Names, types and links are written as given, without any check, which is what lets a
 * test describe a hostile member. Reading the result adds the end marker to a copy, so a builder
 * can still grow afterwards. The free functions supply a ready speech pack and the digest a
 * catalog entry announces.
 */
#pragma once

// Builds tar archives member by member, so that tests can make both proper packs and archives
// a careless unpacker would mishandle (absolute names, "..", links, special files).
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace parvane::testing {

class TarBuilder {
public:
    TarBuilder& file(const QByteArray& name, const QByteArray& content, char type = '0',
                     const QByteArray& link = {}) {
        QByteArray header(512, '\0');
        // Longer values are cut to the field, and shorter ones leave the zero bytes of the fresh
        // header behind them.
        auto put = [&](int at, const QByteArray& value, int length) {
            std::memcpy(header.data() + at, value.constData(), std::min<int>(value.size(), length));
        };
        // Octal digits padded with zeros, with the last byte left zero: a size of 1500 in a field
        // of 12 becomes 00000002734.
        auto number = [&](int at, qint64 value, int length) {
            put(at, QByteArray::number(value, 8).rightJustified(length - 1, '0'), length - 1);
        };
        put(0, name, 100);
        number(100, 0644, 8);
        number(108, 0, 8);
        number(116, 0, 8);
        number(124, content.size(), 12);
        number(136, 0, 12);
        header[156] = type;
        put(157, link, 100);
        put(257, "ustar", 6);
        put(263, "00", 2);
        // The checksum is taken with its own field filled with spaces, so this must follow all the
        // other fields.
        std::memset(header.data() + 148, ' ', 8);
        qint64 sum = 0;
        // Summed as unsigned bytes, since bytes above 127, as in UTF-8 names, would otherwise
        // count as negative.
        for (char c : header)
            sum += static_cast<unsigned char>(c);
        put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0', 7);
        data_ += header;
        data_ += content;
        // Fills the last block: 1500 bytes need 36 more. The outer remainder gives 0 for empty
        // content and exact multiples.
        data_ += QByteArray((512 - content.size() % 512) % 512, '\0');
        return *this;
    }
    TarBuilder& folder(const QByteArray& name) { return file(name, {}, '5'); }
    /// Every file of `dir`, under `prefix`.
    TarBuilder& tree(const QString& dir, const QByteArray& prefix = {}) {
        for (const QString& entry :
             QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const QString path = dir + "/" + entry;
            const QByteArray name = prefix + entry.toUtf8();
            if (QFileInfo(path).isDir()) {
                folder(name + "/");
                tree(path, name + "/");
            } else {
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                file(name, f.readAll());
            }
        }
        return *this;
    }
    QByteArray bytes() const { return data_ + QByteArray(1024, '\0'); }
    QByteArray gzipped() const {
        QProcess gzip;
        gzip.start("gzip", {"-c"});
        gzip.write(bytes());
        // gzip reads until its input ends, so without this it would not finish.
        gzip.closeWriteChannel();
        gzip.waitForFinished();
        return gzip.readAllStandardOutput();
    }

private:
    QByteArray data_;
};

inline QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

/// A speech pack whose files satisfy the pack layout (not a model that decodes).
inline TarBuilder speechPack(const QByteArray& locale, const QByteArray& top = {}) {
    TarBuilder tar;
    if (!top.isEmpty())
        tar.folder(top + "/");
    const QByteArray p = top.isEmpty() ? QByteArray() : top + "/";
    tar.file(p + "pack.json",
             "{\"locale\": \"" + locale +
                 "\", \"acousticModel\": \"acoustic\", \"dictionary\": \"words.dict\","
                 " \"languageModel\": \"words.lm\", \"sampleRate\": 16000}");
    tar.folder(p + "acoustic/");
    tar.file(p + "acoustic/mdef", "mdef");
    tar.file(p + "acoustic/feat.params", "-feat 1s_c_d_dd");
    tar.file(p + "words.dict", "hello HH AH L OW\n");
    tar.file(p + "words.lm", "\\data\\\n");
    return tar;
}

} // namespace parvane::testing
