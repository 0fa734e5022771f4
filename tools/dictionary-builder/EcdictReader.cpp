#include "Sources.h"
#include "dictionary/WordDatabase.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace parvane::DictionaryBuilder {

namespace {

// Popularity of words without a frequency rank, and the extra for glosses that ECDICT marks
// as gathered from the web: a dictionary sense of a rare word still ranks above them.
constexpr qint64 unrankedPopularity = 500000;
constexpr qint64 webGlossPenalty = 1000000;
constexpr qint64 abbreviationPenalty = 2000000;

// One CSV record (RFC 4180 quoting) from `data` at `pos`; false at the end.
bool nextRecord(const QByteArray& data, qsizetype& pos, QList<QByteArray>& fields) {
    fields.clear();
    if (pos >= data.size())
        return false;
    QByteArray field;
    bool quoted = false;
    while (pos < data.size()) {
        const char c = data[pos++];
        if (quoted) {
            if (c == '"') {
                if (pos < data.size() && data[pos] == '"') {
                    field += '"';
                    ++pos;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.append(field);
            field.clear();
        } else if (c == '\n') {
            break;
        } else if (c != '\r') {
            field += c;
        }
    }
    fields.append(field);
    return true;
}

bool hasHan(const QString& text) {
    return WordDatabase::isChinese(text);
}

// Brackets whose content is a note on a gloss (a source, a register, a field label, "复数").
int closerOf(QChar c) {
    switch (c.unicode()) {
    case u'（':
        return u'）';
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'〔':
        return u'〕';
    case u'【':
        return u'】';
    default:
        return 0;
    }
}

bool isCloser(QChar c) {
    return c == u'）' || c == u')' || c == u']' || c == u'〕' || c == u'】';
}

} // namespace

QStringList splitGlosses(const QString& line, GlossCleaning* cleaning) {
    // Leading part-of-speech labels ("n.", "vt.", "abbr.") and subject labels ("[医]", "【化】").
    static const QRegularExpression labels(
        QStringLiteral("^\\s*(?:(?:[a-zA-Z]+\\.)+\\s*|\\[[^\\]]*\\]\\s*|【[^】]*】\\s*)+"));
    // A part-of-speech label inside the line starts a gloss of its own ("偷；n. 偷窃",
    // "& vi. 评论"); it is a known abbreviation after anything but a letter or a dot, so
    // "CONFIG.SYS" stays.
    static const QRegularExpression partOfSpeech(QStringLiteral(
        "(?<![A-Za-z.])(?:&\\s*)?(?:(?:n|v|vt|vi|a|adj|adv|ad|abbr|int|interj|prep|pron|pl|conj|"
        "pref|suf|num|vbl|art|aux|var|comb)\\.)+"));
    static const QRegularExpression ellipsis(QStringLiteral("(?:…|\\.{2,}|。{2,})+$"));
    GlossCleaning ignored;
    GlossCleaning& counts = cleaning ? *cleaning : ignored;
    QString text = line;
    if (text.contains(u'【'))
        ++counts.subjectLabels;
    text.remove(labels);
    // "<<圣约书>>" marks a title, whose text is the gloss.
    text.remove(QStringLiteral("<<"));
    text.remove(QStringLiteral(">>"));
    QStringList glosses;
    QString current;
    const auto finish = [&] {
        // Most pieces hold no dot, and so no label: the expression runs on the others only.
        const QStringList parts =
            current.contains(u'.') ? current.split(partOfSpeech) : QStringList{current};
        if (parts.size() > 1 && hasHan(current))
            ++counts.partOfSpeech;
        for (const QString& part : parts) {
            QString gloss = part.simplified();
            if (!hasHan(gloss))
                continue;
            // "萨洛蒙来源于希伯来语男子名": the name, without where it comes from.
            if (const qsizetype source = gloss.indexOf(QStringLiteral("来源于")); source >= 0) {
                gloss.truncate(source);
                if (gloss.endsWith(u'或'))
                    gloss.chop(1);
                gloss = gloss.simplified();
                ++counts.sourceLines;
            }
            if ((gloss.endsWith(u'…') || gloss.endsWith(u'.') || gloss.endsWith(u'。')) &&
                gloss.contains(ellipsis)) {
                gloss.remove(ellipsis);
                gloss = gloss.simplified();
                ++counts.ellipses;
            }
            if (hasHan(gloss))
                glosses.append(gloss);
        }
        current.clear();
    };
    // The text outside brackets, cut at semicolons and commas outside brackets and at usage
    // notes in angle brackets. A note that never closes runs to the end of the line; the text
    // before a closing bracket that never opened is the rest of a note and is dropped.
    QList<int> open;
    bool inAngle = false;
    for (const QChar c : text) {
        if (inAngle) {
            inAngle = c != u'>';
        } else if (const int closer = closerOf(c)) {
            open.append(closer);
        } else if (!open.isEmpty()) {
            if (c.unicode() == open.last())
                open.removeLast();
            else if (isCloser(c))
                open.clear(); // mismatched: the note ends here
        } else if (c == u'<') {
            finish();
            inAngle = true;
            ++counts.angleNotes;
        } else if (isCloser(c)) {
            current.clear();
        } else if (c == u'；' || c == u';' || c == u'，' || c == u',' || c == u'>') {
            finish();
        } else {
            current += c;
        }
    }
    finish();
    return glosses;
}

namespace {

// The glosses of a translation, each with its popularity: web glosses ("[网络]") rank below the
// dictionary's own, and those of a row whose own lines hold no Chinese gloss (an abbreviation
// that lists its English expansions) below those.
void addGlosses(const QString& translation, qint64 popularity, QHash<QString, qint64>& glosses,
                GlossCleaning& cleaning) {
    const QStringList lines = translation.split(QStringLiteral("\\n"));
    bool ownGloss = false;
    for (const QString& line : lines)
        if (!line.trimmed().startsWith(QStringLiteral("[网络]")) && !splitGlosses(line).isEmpty())
            ownGloss = true;
    for (const QString& line : lines) {
        const bool web = line.trimmed().startsWith(QStringLiteral("[网络]"));
        const qint64 value =
            popularity + (web ? webGlossPenalty : 0) + (ownGloss ? 0 : abbreviationPenalty);
        for (const QString& gloss : splitGlosses(line, &cleaning)) {
            auto found = glosses.find(gloss);
            if (found == glosses.end())
                glosses.insert(gloss, value);
            else
                found.value() = std::min(found.value(), value);
        }
    }
}

} // namespace

std::optional<Failure> readEcdict(const QString& path, Ecdict& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    const QByteArray data = file.readAll();
    qsizetype pos = 0;
    QList<QByteArray> fields;
    if (!nextRecord(data, pos, fields) || fields.value(0) != "word" ||
        fields.value(3) != "translation" || fields.value(10) != "exchange")
        return Failure{QStringLiteral("%1 does not begin with ECDICT's header").arg(path)};

    QSet<QPair<QString, QString>> forms;
    QHash<QString, QString> lemmaOf; // unranked forms ("computers") and their lemma
    int line = 1;
    while (nextRecord(data, pos, fields)) {
        ++line;
        if (fields.size() == 1 && fields[0].isEmpty())
            continue;
        if (fields.size() < 11)
            return Failure{QStringLiteral("%1:%2: expected 13 fields").arg(path).arg(line)};
        const QString spelling = QString::fromUtf8(fields[0]);
        const QString term = WordDatabase::key(spelling);
        if (term.isEmpty())
            continue;
        const qint64 frq = fields[9].toLongLong();
        const qint64 bnc = fields[8].toLongLong();
        // The better of the two frequency ranks (COCA-based frq, British National Corpus bnc).
        const qint64 popularity = frq > 0 && bnc > 0 ? std::min(frq, bnc)
                                  : frq > 0          ? frq
                                  : bnc > 0          ? bnc
                                                     : unrankedPopularity;
        HeadwordRow row{term,
                        spelling,
                        QString::fromUtf8(fields[1]),
                        QString::fromUtf8(fields[3]),
                        QString::fromUtf8(fields[2]),
                        popularity};

        static const QRegularExpression bracket(QStringLiteral("[（()\\[〔]"));
        if (row.zh.contains(bracket))
            ++out.bracketedRows;
        QHash<QString, qint64> glosses;
        addGlosses(row.zh, popularity, glosses, out.cleaning);
        for (auto it = glosses.cbegin(); it != glosses.cend(); ++it)
            out.glosses.append(GlossRow{term, it.key(), it.value()});

        // "p:ran/d:run/i:running/3:runs" lists the word's forms; "0:run" names its lemma.
        for (const QByteArray& item : fields[10].split('/')) {
            const qsizetype colon = item.indexOf(':');
            if (colon != 1)
                continue;
            const char kind = item[0];
            const QString other = WordDatabase::key(QString::fromUtf8(item.mid(2)));
            if (other.isEmpty() || other == term)
                continue;
            if (kind == '0') {
                forms.insert({term, other});
                if (popularity == unrankedPopularity)
                    lemmaOf.insert(term, other);
            } else if (QByteArray("pdi3rts").contains(kind))
                forms.insert({other, term});
        }
        out.headwords.append(std::move(row));
    }
    // An unranked inflected form ("computers", 电脑) is about as common as its lemma in the
    // senses they share: those glosses rank just after the lemma's, ahead of rare words with
    // the same gloss.
    QSet<QString> lemmas;
    for (const QString& lemma : lemmaOf)
        lemmas.insert(lemma);
    QHash<QString, qint64> lemmaGloss; // lemma + U+0000 + gloss → its popularity
    for (const GlossRow& gloss : out.glosses)
        if (lemmas.contains(gloss.term)) {
            const QString id = gloss.term + QChar(0) + gloss.gloss;
            auto found = lemmaGloss.find(id);
            if (found == lemmaGloss.end())
                lemmaGloss.insert(id, gloss.popularity);
            else
                found.value() = std::min(found.value(), gloss.popularity);
        }
    for (GlossRow& gloss : out.glosses) {
        const auto lemma = lemmaOf.constFind(gloss.term);
        if (lemma == lemmaOf.cend())
            continue;
        const auto shared = lemmaGloss.constFind(lemma.value() + QChar(0) + gloss.gloss);
        if (shared != lemmaGloss.cend() && shared.value() + 1 < gloss.popularity)
            gloss.popularity = shared.value() + 1;
    }
    for (const auto& [form, base] : forms)
        out.forms.append(FormRow{form, base});
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
