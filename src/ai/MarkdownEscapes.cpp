#include "ai/MarkdownEscapes.h"

#include "ai/HtmlEntityTable.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <utility>

namespace parvane::MarkdownEscapes {
namespace {

// The longest character reference after its "&" and before its ";": the longest name of
// HTML's ("CounterClockwiseContourIntegral").
constexpr qsizetype maxReferenceLength = 31;

// The characters HTML's name stands for, if it is one of HTML's names.
std::optional<QString> namedReference(QStringView name) {
    const auto& table = HtmlEntityTable::entities;
    // The names are ASCII, so their byte order is the order of their characters.
    const auto less = [](const HtmlEntityTable::Entity& entity, QStringView wanted) {
        return wanted.compare(QLatin1String(entity.name)) > 0;
    };
    const auto found = std::lower_bound(table.begin(), table.end(), name, less);
    if (found == table.end() || name != QLatin1String(found->name))
        return std::nullopt;
    const char32_t characters[] = {found->first, found->second};
    return QString::fromUcs4(characters, found->second ? 2 : 1);
}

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
        return Reference{QString::fromUcs4(&character, 1), semicolon + 1};
    }
    if (std::optional<QString> characters = namedReference(name))
        return Reference{std::move(*characters), semicolon + 1};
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
                out += found->text;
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
