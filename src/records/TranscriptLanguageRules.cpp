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

// Z* plus U+0009…U+000D and U+0085, which is also exactly the White_Space property; none of
// them lies above U+3000 (the ideographic space), so most of a Chinese text is passed at once.
bool isWhiteSpace(char32_t c) {
    if (c < 0x80)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c <= 0x3000 && QChar::isSpace(c);
}

bool isLetter(char32_t c) {
    return QChar::isLetter(c) || QChar::isMark(c);
}

// Appends the text's pieces between white space to `out`, joined with single spaces. Every
// white space character is a single UTF-16 unit and no surrogate is one, so the text is
// collapsed unit by unit; a lone surrogate stands for itself, so nothing is lost.
void appendCollapsed(QString& out, QStringView text) {
    const qsizetype begin = out.size();
    out.resize(begin + text.size());
    QChar* const start = out.data() + begin;
    QChar* write = start;
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isWhiteSpace(c.unicode())) {
            pendingSpace = write != start;
            continue;
        }
        if (pendingSpace)
            *write++ = QLatin1Char(' ');
        pendingSpace = false;
        *write++ = c;
    }
    out.truncate(begin + (write - start));
}

// Whether the text holds a scalar that is neither punctuation nor white space.
bool hasContent(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!isPunctuation(c) && !isWhiteSpace(c))
            return true;
    }
    return false;
}

// Whether the line ends a sentence once closing quotes and brackets are passed over (all of
// them, and every sentence end, are single UTF-16 units).
bool complete(QStringView line) {
    qsizetype end = line.size();
    qsizetype begin = 0;
    while (begin < end && among(line[begin].unicode(), closingMarks))
        ++begin;
    while (end > begin && among(line[end - 1].unicode(), closingMarks))
        --end;
    return end > begin && among(line[end - 1].unicode(), sentenceEnds);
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
    QString collapsed;
    appendCollapsed(collapsed, text);
    if (!hasContent(collapsed))
        return {};
    return collapsed;
}

namespace {

// The paragraph of `lines` after the lines that made `before`, with the draft.
template <typename Lines>
QString joined(const QString& before, const Lines& lines, const QString& code,
               const QString& draft) {
    const bool isCompact = compact(code);
    const bool everyLineComplete = code.startsWith(QLatin1String("th"));
    const QChar stop = isCompact ? QChar(u'。') : QLatin1Char('.');
    const qsizetype count = lines.size();
    qsizetype total = before.size();
    for (qsizetype i = 0; i < count; ++i)
        total += lines[i].size() + 2;
    QString out;
    out.reserve(total);
    out += before;
    // Each line is collapsed into place after the joining space; a line without content is
    // taken back, and an incomplete one loses its clause marks at either end and gets a stop.
    for (qsizetype i = 0; i < count; ++i) {
        // The lines' texts lie apart in memory: the next ones are fetched while this one is
        // joined.
        if (i + 8 < count)
            __builtin_prefetch(lines[i + 8].data());
        const qsizetype before = out.size();
        if (!isCompact && before > 0)
            out += QLatin1Char(' ');
        const qsizetype begin = out.size();
        appendCollapsed(out, lines[i]);
        const QStringView text = QStringView(out).mid(begin);
        if (!hasContent(text)) {
            out.truncate(before);
            continue;
        }
        if (everyLineComplete || complete(text))
            continue;
        qsizetype end = out.size();
        while (end > begin && among(out[end - 1].unicode(), clauseMarks))
            --end;
        out.truncate(end);
        qsizetype first = begin;
        while (first < end && among(out[first].unicode(), clauseMarks))
            ++first;
        out.remove(begin, first - begin);
        out += stop;
    }
    return withDraft(out, code, draft);
}

} // namespace

QString paragraph(const QStringList& lines, const QString& code, const QString& draft) {
    return joined(QString(), lines, code, draft);
}

QString paragraph(const QList<QStringView>& lines, const QString& code, const QString& draft) {
    return joined(QString(), lines, code, draft);
}

QString continued(const QString& paragraph, const QList<QStringView>& lines, const QString& code) {
    return joined(paragraph, lines, code, QString());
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
