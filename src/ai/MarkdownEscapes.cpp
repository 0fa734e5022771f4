#include "ai/MarkdownEscapes.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <utility>

namespace parvane::MarkdownEscapes {
namespace {

// The longest character reference after its "&", "#x10FFFF" and the longest name included.
constexpr qsizetype maxReferenceLength = 9;

} // namespace

bool isAsciiPunctuation(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

std::optional<Reference> referenceAt(const QString& text, qsizetype at) {
    // A reference is short: the ";" is looked for only as far as the longest one reaches.
    qsizetype semicolon = -1;
    const qsizetype last = std::min(text.size() - 1, at + 1 + maxReferenceLength);
    for (qsizetype i = at + 1; i <= last; ++i)
        if (text[i] == u';') {
            semicolon = i;
            break;
        }
    if (semicolon <= at + 1)
        return std::nullopt;
    const QStringView name = QStringView(text).sliced(at + 1, semicolon - at - 1);
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint value = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        const bool digitsOnly = name.size() > (hex ? 2 : 1) && !name.contains(u'+') &&
                                !name.contains(u'-') && !name.contains(u' ');
        if (!ok || !digitsOnly)
            return std::nullopt;
        const char32_t character =
            value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)
                ? char32_t(0xFFFD)
                : char32_t(value);
        return Reference{character, semicolon + 1};
    }
    static const std::array<std::pair<const char*, char32_t>, 6> named{{
        {"amp", U'&'},
        {"lt", U'<'},
        {"gt", U'>'},
        {"quot", U'"'},
        {"apos", U'\''},
        {"nbsp", U'\u00A0'},
    }};
    for (const auto& [key, value] : named)
        if (name == QLatin1String(key))
            return Reference{value, semicolon + 1};
    return std::nullopt;
}

QString unescaped(const QString& text, qsizetype from, qsizetype to) {
    QString out;
    out.reserve(to - from);
    for (qsizetype k = from; k < to; ++k) {
        if (text[k] == u'\\' && k + 1 < to && isAsciiPunctuation(text[k + 1])) {
            out += text[++k];
        } else if (text[k] == u'&') {
            const std::optional<Reference> found = referenceAt(text, k);
            if (found && found->end <= to) {
                out += QString::fromUcs4(&found->character, 1);
                k = found->end - 1;
            } else {
                out += text[k];
            }
        } else {
            out += text[k];
        }
    }
    return out;
}

} // namespace parvane::MarkdownEscapes
