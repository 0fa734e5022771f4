/*
 * Reads, writes and checks the JSON document of an archive, in which entries carry a path, base64
 * data and a checksum. decode goes through the text once with JsonReader and takes the members in
 * whatever order they come. Writer sends its text to a device entry by entry, so a large archive
 * need not exist as one string; its calls must run constructor, entries, finish. encode runs that
 * sequence into memory. decode judges structure and types only: it does not compare the format,
 * version or checksums or call validPath.
 */
#include "account/ArchiveDocument.h"

#include "platform/Crypto.h"
#include "records/JsonReader.h"

#include <QBuffer>
#include <QStringDecoder>
#include <charconv>
#include <cmath>

namespace parvane::ArchiveDocument {
namespace {

using Kind = JsonReader::Kind;

/// Standard base64 with "=" padding and nothing else: no blanks, no line breaks, no missing
/// padding.
std::optional<QByteArray> strictBase64(std::string_view text) {
    // Padded base64 comes in groups of four characters. An empty text passes and decodes to empty
    // bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // Padding may stand only in the last two places. In a text of 8 characters, "=" at
            // index 5 is refused because 5 + 2 < 8, while index 6 is accepted.
            if (i + 2 < text.size())
                return std::nullopt;
            ++padding;
        } else if (!letter || padding > 0) {
            // Once padding has begun nothing but "=" may follow, so "QQ=A" is refused here.
            return std::nullopt;
        }
    }
    // This wraps the caller's characters without copying them, so it must not outlive text. The
    // decoded result has its own bytes.
    const QByteArray raw = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::Base64Encoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

/// A JSON text with "\", '"', the control characters and "/" escaped.
void appendString(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    // Escaping byte by byte is sound in UTF-8, because the bytes of a multi-byte character are all
    // 0x80 or above and cannot match a case below.
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            // Without the cast, a signed char would make bytes from 0x80 up negative, and they
            // would be escaped as control characters.
            if (uchar(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uchar(c)));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

/// Base64 of the bytes as a JSON text, its "/" escaped.
void appendBase64(QByteArray& out, const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    // The size is computed exactly, so the loop can write through a bare pointer: each slash costs
    // one extra character and the quotes two. The single byte 0xFF encodes to "/w==", giving 4 + 1
    // + 2 = 7. A change to the escaping below must change this sum too.
    const qsizetype slashes = encoded.count('/');
    const qsizetype start = out.size();
    out.resize(start + encoded.size() + slashes + 2);
    char* to = out.data() + start;
    *to++ = '"';
    for (const char c : encoded) {
        if (c == '/')
            *to++ = '\\';
        *to++ = c;
    }
    *to = '"';
}

QByteArray number(double value) {
    char buffer[64];
    // to_chars gives the shortest text that reads back as the same double and ignores the locale,
    // so the decimal sign is a point: 0.5 becomes "0.5".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    // JSON has no form for infinity or NaN, so these are written as 0.
    if (error != std::errc() || !std::isfinite(value))
        return "0";
    return QByteArray(buffer, end - buffer);
}

bool readEntry(JsonReader& reader, Entry& entry) {
    if (reader.next() != Kind::object || !reader.enterObject())
        return false;
    // The three members are required, in whatever order. Others are skipped, and a repeated one
    // replaces the earlier value.
    bool data = false, path = false, sha = false;
    JsonReader::Text key;
    while (reader.member(key)) {
        if (key == "data" || key == "path" || key == "sha256") {
            // The name is copied before the reader moves on to the value, so the comparisons below
            // do not depend on the key's view staying valid.
            const std::string name(key.view());
            JsonReader::Text text;
            if (reader.next() != Kind::string || !reader.string(text))
                return false;
            if (name == "data") {
                auto bytes = strictBase64(text.view());
                if (!bytes)
                    return false;
                entry.data = std::move(*bytes);
                data = true;
            } else if (name == "path") {
                entry.path = text.toString();
                path = true;
            } else {
                entry.sha256 = text.toString();
                sha = true;
            }
        } else if (!reader.skip()) {
            return false;
        }
    }
    return reader.ok() && data && path && sha;
}

} // namespace

QString captionsFolder() {
    return QStringLiteral("字幕记录");
}

QString wordsFolder() {
    return QStringLiteral("单词本");
}

bool validPath(const QString& path) {
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < minComponents || parts.size() > maxComponents)
        return false;
    if (parts.first() != captionsFolder() && parts.first() != wordsFolder())
        return false;
    // Drafts are allowed only below this one folder; elsewhere a path must end in ".json".
    const bool draft = path.startsWith(QStringLiteral("字幕记录/摘要/追问/")) &&
                       path.endsWith(QLatin1String(".draft"));
    if (!path.endsWith(QLatin1String(".json")) && !draft)
        return false;
    // A name that is not Unicode (an unpaired surrogate) has no file name of its own on disk.
    if (!path.isValidUtf16() || path.toUtf8().size() > maxPathBytes)
        return false;
    for (const QString& part : parts) {
        // split keeps empty parts, so a double slash shows up here as an empty name. The
        // leading-dot test also bars hidden files, and the backslash and colon are barred because
        // some systems read them as separators or drive marks.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.startsWith(QLatin1Char('.')) || part.contains(QLatin1Char('\\')) ||
            part.contains(QLatin1Char(':')) || part.contains(QChar(0)))
            return false;
    }
    return true;
}

QString checksum(const QByteArray& data) {
    return hexString(Crypto::sha256(data));
}

bool isJson(const QByteArray& bytes) {
    // One JSON value of whatever kind counts, not only an object; finish then has to accept what
    // follows it.
    JsonReader reader(bytes);
    return reader.skip() && reader.finish();
}

bool isUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The call returns only a proxy, and decoding runs when it is converted to QString. The
    // variable is therefore needed although its text is not used: without it hasError would have
    // nothing to report. Stateless makes a sequence cut off at the end count as an error.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

ArchiveResult<Archive> decode(const QByteArray& bytes) {
    JsonReader reader(bytes);
    if (reader.next() != Kind::object || !reader.enterObject())
        return ArchiveError::invalid();
    Archive archive;
    // Each flag records that its member was seen, since a default value in archive could not be
    // told from a decoded one.
    bool hasFormat = false, hasVersion = false, hasDate = false, hasEntries = false,
         hasPreferences = false;
    JsonReader::Text key;
    while (reader.member(key)) {
        if (key == "format") {
            JsonReader::Text text;
            if (reader.next() != Kind::string || !reader.string(text))
                return ArchiveError::invalid();
            archive.format = text.toString();
            hasFormat = true;
        } else if (key == "version") {
            double value = 0;
            // Whole doubles up to 9e15 lie below 2^53, so they are exact and the cast to qint64
            // cannot overflow. 2.0 is accepted; 2.5 is refused because its floor is 2.
            if (reader.next() != Kind::number || !reader.number(value) ||
                value != std::floor(value) || std::fabs(value) > 9e15)
                return ArchiveError::invalid();
            archive.version = qint64(value);
            hasVersion = true;
        } else if (key == "exportedAt") {
            double value = 0;
            if (reader.next() != Kind::number || !reader.number(value))
                return ArchiveError::invalid();
            archive.exportedAt = Date{value};
            hasDate = true;
        } else if (key == "entries") {
            if (reader.next() != Kind::array || !reader.enterArray())
                return ArchiveError::invalid();
            // A repeated "entries" member replaces the earlier list instead of adding to it.
            archive.entries.clear();
            while (reader.element()) {
                // More entries than any archive may hold: no need to read the rest.
                if (archive.entries.size() >= maxEntries)
                    return ArchiveError::invalid();
                Entry entry;
                if (!readEntry(reader, entry))
                    return ArchiveError::invalid();
                archive.entries.append(std::move(entry));
            }
            // The loop ending does not by itself show that the array was well formed, so the
            // reader's state is checked before the list counts as present.
            if (!reader.ok())
                return ArchiveError::invalid();
            hasEntries = true;
        } else if (key == "preferences") {
            JsonReader::Text text;
            if (reader.next() != Kind::string || !reader.string(text))
                return ArchiveError::invalid();
            auto data = strictBase64(text.view());
            if (!data)
                return ArchiveError::invalid();
            archive.preferences = std::move(*data);
            hasPreferences = true;
        } else if (!reader.skip()) {
            return ArchiveError::invalid();
        }
    }
    if (!reader.ok() || !reader.finish() || !hasFormat || !hasVersion || !hasDate || !hasEntries ||
        !hasPreferences)
        return ArchiveError::invalid();
    return archive;
}

// Construction already writes, so the device must be open by then, and it must outlive the writer,
// which keeps a reference. A failure here shows in the result of the next call.
Writer::Writer(QIODevice& out) : out_(out) {
    put("{\"entries\":[");
}

bool Writer::put(const QByteArray& bytes) {
    // A short write counts as a failure, and a failure is permanent: later calls write nothing and
    // return false, so checking the result of finish covers the whole run.
    if (ok_ && out_.write(bytes) != bytes.size())
        ok_ = false;
    return ok_;
}

bool Writer::entry(const QString& path, const QByteArray& data) {
    QByteArray text;
    // Base64 takes 4 characters for every 3 bytes; the 200 leaves room for the keys, path and
    // checksum. It is only a reservation, and the text grows if more is needed.
    text.reserve(data.size() * 4 / 3 + 200);
    text += first_ ? "{\"data\":" : ",{\"data\":";
    first_ = false;
    appendBase64(text, data);
    text += ",\"path\":";
    appendString(text, path);
    text += ",\"sha256\":\"";
    // Hexadecimal digits need no escaping, so the checksum goes in without appendString.
    text += checksum(data).toLatin1();
    text += "\"}";
    return put(text);
}

bool Writer::finish(Date exportedAt, const QByteArray& preferences) {
    // Closes the array opened by the constructor, so this must be the last call and made once.
    // With no entries the result holds an empty array.
    QByteArray text = "],\"exportedAt\":";
    text += number(exportedAt.seconds);
    text += ",\"format\":";
    appendString(text, QString::fromLatin1(format));
    text += ",\"preferences\":";
    appendBase64(text, preferences);
    text += ",\"version\":";
    text += QByteArray::number(version);
    text += '}';
    return put(text);
}

QByteArray encode(const Archive& archive) {
    QByteArray out;
    QBuffer buffer(&out);
    // The buffer is opened before the Writer is made, because the constructor writes to it.
    buffer.open(QIODevice::WriteOnly);
    Writer writer(buffer);
    // Checksums are computed afresh from the data, and finish writes the format and version
    // constants, so the archive's own sha256, format and version values have no effect on the
    // output.
    for (const Entry& entry : archive.entries)
        writer.entry(entry.path, entry.data);
    writer.finish(archive.exportedAt, archive.preferences);
    return out;
}

} // namespace parvane::ArchiveDocument
