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

// The glosses of a translation: each line without its part-of-speech and subject labels, cut at
// semicolons and commas, keeping the pieces with Chinese text.
void addGlosses(const QString& term, const QString& translation, qint64 popularity,
                QHash<QString, qint64>& glosses) {
    static const QRegularExpression labels(
        QStringLiteral("^\\s*(?:(?:[a-zA-Z]+\\.)+\\s*|\\[[^\\]]*\\]\\s*|【[^】]*】\\s*)+"));
    static const QRegularExpression separators(QStringLiteral("[；;，,]"));
    for (const QString& line : translation.split(QStringLiteral("\\n"))) {
        const bool web = line.trimmed().startsWith(QStringLiteral("[网络]"));
        QString text = line;
        text.remove(labels);
        for (const QString& piece : text.split(separators)) {
            const QString gloss = piece.trimmed();
            if (gloss.isEmpty() || !hasHan(gloss))
                continue;
            const qint64 value = popularity + (web ? webGlossPenalty : 0);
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
        const qint64 popularity = frq > 0 ? frq : bnc > 0 ? bnc : unrankedPopularity;
        HeadwordRow row{term,
                        spelling,
                        QString::fromUtf8(fields[1]),
                        QString::fromUtf8(fields[3]),
                        QString::fromUtf8(fields[2]),
                        popularity};

        QHash<QString, qint64> glosses;
        addGlosses(term, row.zh, popularity, glosses);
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
            if (kind == '0')
                forms.insert({term, other});
            else if (QByteArray("pdi3rts").contains(kind))
                forms.insert({other, term});
        }
        out.headwords.append(std::move(row));
    }
    for (const auto& [form, base] : forms)
        out.forms.append(FormRow{form, base});
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
