#include "records/TranscriptLanguageRules.h"

#include <QChar>
#include <algorithm>

namespace parvane::TranscriptLanguageRules {
namespace {

constexpr char32_t sentenceEnds[] = {U'。', U'！', U'？', U'.', U'!', U'?', U'…', U'؟', U'।'};
constexpr char32_t closingMarks[] = {U'”', U'’', U'」', U'』', U'）', U')', U']'};
constexpr char32_t clauseMarks[] = {U'，', U'、', U'；', U'：', U',', U';', U':'};

template <std::size_t N> bool among(char32_t c, const char32_t (&set)[N]) {
    return std::find(std::begin(set), std::end(set), c) != std::end(set);
}

// Z* plus U+0009…U+000D and U+0085, which is also exactly the White_Space property.
bool isWhiteSpace(char32_t c) {
    return QChar::isSpace(c);
}

bool isLetter(char32_t c) {
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Decodes UTF-16 into scalars; a lone surrogate stands for itself, so nothing is lost.
std::u32string scalars(QStringView text) {
    std::u32string out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            out.push_back(c.unicode());
        }
    }
    return out;
}

QString fromScalars(const std::u32string& text, std::size_t begin, std::size_t end) {
    return QString::fromUcs4(text.data() + begin, qsizetype(end - begin));
}

// The line's pieces between white space, joined with single spaces, as scalars.
std::u32string collapse(const QString& text) {
    const std::u32string in = scalars(text);
    std::u32string out;
    out.reserve(in.size());
    bool pendingSpace = false;
    for (char32_t c : in) {
        if (isWhiteSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out.push_back(U' ');
        pendingSpace = false;
        out.push_back(c);
    }
    return out;
}

bool hasContent(const std::u32string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char32_t c) { return !isPunctuation(c) && !isWhiteSpace(c); });
}

// Whether the line ends a sentence once closing quotes and brackets are passed over.
bool complete(const std::u32string& line) {
    std::size_t end = line.size();
    std::size_t begin = 0;
    while (begin < end && among(line[begin], closingMarks))
        ++begin;
    while (end > begin && among(line[end - 1], closingMarks))
        --end;
    return end > begin && among(line[end - 1], sentenceEnds);
}

} // namespace

bool isPunctuation(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

bool compact(const QString& code) {
    QString unified = code;
    unified.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList pieces = unified.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString primary = pieces.isEmpty() ? unified : pieces.first();
    return primary == QLatin1String("zh") || primary == QLatin1String("ja");
}

QString separator(const QString& code) {
    return compact(code) ? QString() : QStringLiteral(" ");
}

QString normalized(const QString& text) {
    const std::u32string collapsed = collapse(text);
    if (!hasContent(collapsed))
        return {};
    return fromScalars(collapsed, 0, collapsed.size());
}

QString paragraph(const QStringList& lines, const QString& code, const QString& draft) {
    const bool isCompact = compact(code);
    const bool everyLineComplete = code.startsWith(QLatin1String("th"));
    const QString join = isCompact ? QString() : QStringLiteral(" ");
    QString out;
    auto append = [&](const QString& piece) {
        if (!out.isEmpty())
            out += join;
        out += piece;
    };
    for (const QString& line : lines) {
        const std::u32string text = collapse(line);
        if (!hasContent(text))
            continue;
        if (everyLineComplete || complete(text)) {
            append(fromScalars(text, 0, text.size()));
            continue;
        }
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && among(text[begin], clauseMarks))
            ++begin;
        while (end > begin && among(text[end - 1], clauseMarks))
            --end;
        append(fromScalars(text, begin, end) +
               (isCompact ? QStringLiteral("。") : QStringLiteral(".")));
    }
    return withDraft(out, code, draft);
}

QString withDraft(const QString& paragraph, const QString& code, const QString& draft) {
    const QString tail = normalized(draft);
    if (tail.isEmpty())
        return paragraph;
    if (paragraph.isEmpty())
        return tail;
    return paragraph + separator(code) + tail;
}

bool isRTL(const QString& text) {
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        char32_t c = view[i].unicode();
        if (view[i].isHighSurrogate() && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(view[i], view[i + 1]);
            ++i;
        }
        if (!isLetter(c))
            continue;
        return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC);
    }
    return false;
}

} // namespace parvane::TranscriptLanguageRules
