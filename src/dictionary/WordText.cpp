/*
 * Holds the text rules that the lookups apply around their database queries: trimming a key,
 * guessing stems, comparing spellings and unfolding stored definitions. The functions keep no
 * state and most work on text that is already a lower-case key. The guesses are deliberately
 * generous, since a stem matters only once the dictionary confirms it.
 */
#include "dictionary/WordText.h"

#include <QChar>

namespace parvane::WordDatabase::detail {

namespace {

bool endsWith(const QString& word, const char* suffix) {
    return word.endsWith(QLatin1String(suffix));
}

QString dropLast(const QString& word, qsizetype count) {
    return word.left(word.size() - count);
}

bool isChinesePunctuation(char32_t c) {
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

} // namespace

// The rules are not exclusive; each ending that fits adds its guesses. "cities" gives "city",
// "citie" and "citi" in that order.
QStringList possibleStems(const QString& word) {
    QStringList stems;
    if (word.size() < 4 || !isLowercaseAscii(word))
        return stems;
    if (endsWith(word, "ies"))
        stems << dropLast(word, 3) + QLatin1Char('y');
    if (endsWith(word, "s"))
        stems << dropLast(word, 1);
    if (endsWith(word, "es"))
        stems << dropLast(word, 2);
    for (const char* suffix : {"ing", "ed", "er", "est"}) {
        if (!endsWith(word, suffix))
            continue;
        const QString base = dropLast(word, qsizetype(qstrlen(suffix)));
        // Keeps short words whole: "king" would leave "k" and "doing" would leave "do". It also
        // guarantees the two characters compared below.
        if (base.size() < 3)
            continue;
        // "happier" leaves "happi", which gives "happy".
        if (base.endsWith(QLatin1Char('i')))
            stems << dropLast(base, 1) + QLatin1Char('y');
        // "running" leaves "runn", which gives "run" ahead of "runn" and "runne".
        if (base.at(base.size() - 1) == base.at(base.size() - 2))
            stems << dropLast(base, 1);
        stems << base;
        stems << base + QLatin1Char('e');
    }
    // The -ise, -isation and -yse rows work in both directions; -our, -re and -ogue only go
    // towards the shorter or American form, as in "colour" to "color" and "centre" to "center".
    static const struct {
        const char* ending;
        const char* replacement;
    } spellings[] = {{"isation", "ization"}, {"ization", "isation"}, {"ise", "ize"},
                     {"ize", "ise"},         {"our", "or"},          {"re", "er"},
                     {"ogue", "og"},         {"yse", "yze"},         {"yze", "yse"}};
    for (const auto& row : spellings)
        if (endsWith(word, row.ending))
            stems << dropLast(word, qsizetype(qstrlen(row.ending))) +
                         QLatin1String(row.replacement);
    return stems;
}

bool isLowercaseAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < u'a' || c.unicode() > u'z')
            return false;
    return true;
}

// Skips the common start and then tests whether a single edit at the first difference explains
// everything after it. "recive" and "receive" part at index 3; leaving out one byte of the longer
// text there makes both end in "ive".
bool isOneEdit(const QByteArray& query, const QByteArray& term) {
    const bool queryShorter = query.size() <= term.size();
    const QByteArray& s = queryShorter ? query : term;
    const QByteArray& l = queryShorter ? term : query;
    if (l.size() - s.size() > 1)
        return false;
    qsizetype p = 0;
    while (p < s.size() && s[p] == l[p])
        ++p;
    const auto sameFrom = [](const QByteArray& a, qsizetype i, const QByteArray& b, qsizetype j) {
        return a.size() - i == b.size() - j && std::equal(a.begin() + i, a.end(), b.begin() + j);
    };
    if (l.size() != s.size())
        return sameFrom(s, p, l, p + 1);
    // With equal lengths, reaching the end means that the texts are identical, which is not an
    // edit.
    if (p == s.size())
        return false;
    if (sameFrom(s, p + 1, l, p + 1))
        return true;
    // "recieve" and "receive" differ at index 3 with "ie" against "ei", and the rest, "ve",
    // agrees. The length test comes first because the swap reads one byte beyond `p`.
    return p + 1 < s.size() && s[p] == l[p + 1] && s[p + 1] == l[p] && sameFrom(s, p + 2, l, p + 2);
}

QString trimEnglish(const QString& key) {
    static const QString trimmed = QStringLiteral("\"\u201C\u201D.,!?;:()[]{}");
    qsizetype begin = 0;
    qsizetype end = key.size();
    while (begin < end && trimmed.contains(key.at(begin)))
        ++begin;
    while (end > begin && trimmed.contains(key.at(end - 1)))
        --end;
    QString t = key.mid(begin, end - begin);
    // Only a matching pair is removed, so the apostrophe of "'tis" survives.
    if (t.size() > 2 && t.startsWith(QLatin1Char('\'')) && t.endsWith(QLatin1Char('\'')))
        t = t.mid(1, t.size() - 2);
    return t;
}

// Works on code points so that characters outside the basic plane stay whole. "「你 好」" becomes
// "你好"; punctuation between characters is kept, and a key of punctuation alone becomes empty.
QString compactChinese(const QString& key) {
    const QList<uint> points = key.toUcs4();
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && isChinesePunctuation(points[begin]))
        ++begin;
    while (end > begin && isChinesePunctuation(points[end - 1]))
        --end;
    QList<uint> kept;
    kept.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i)
        if (!QChar::isSpace(points[i]))
            kept.append(points[i]);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

QString definitionText(const QString& stored) {
    QString text = stored;
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    // Trimming comes after the replacement so that line feeds made from pairs at either end go as
    // well.
    return text.trimmed();
}

} // namespace parvane::WordDatabase::detail
