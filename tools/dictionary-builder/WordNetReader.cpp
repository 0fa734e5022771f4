#include "Sources.h"
#include "dictionary/WordDatabase.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace parvane::DictionaryBuilder {

namespace {

struct Synset {
    QString gloss;
    QStringList examples;
};

// A WordNet lemma as written in the database: underscores for spaces.
QString lemmaText(const QByteArray& lemma) {
    QString text = QString::fromUtf8(lemma);
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

std::optional<Failure> readLines(const QString& path, QList<QByteArray>& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    lines = file.readAll().split('\n');
    return std::nullopt;
}

// "offset lex type count word lex_id … | definition; "example"; "example"": the definition
// and the quoted examples after it.
void readData(const QList<QByteArray>& lines, QHash<QByteArray, Synset>& synsets) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (const QByteArray& line : lines) {
        if (line.isEmpty() || line.startsWith(' '))
            continue; // the licence header
        const qsizetype bar = line.indexOf(" | ");
        if (bar < 0)
            continue;
        const QByteArray offset = line.left(line.indexOf(' '));
        const QString text = QString::fromUtf8(line.mid(bar + 3)).trimmed();
        const qsizetype firstQuote = text.indexOf(QLatin1Char('"'));
        Synset synset;
        QString gloss = firstQuote < 0 ? text : text.left(firstQuote);
        while (gloss.endsWith(QLatin1Char(';')) || gloss.endsWith(QLatin1Char(' ')))
            gloss.chop(1);
        synset.gloss = gloss;
        if (firstQuote >= 0) {
            auto it = quoted.globalMatch(text, firstQuote);
            while (it.hasNext()) {
                const QString example = it.next().captured(1).trimmed();
                if (!example.isEmpty())
                    synset.examples.append(example);
            }
        }
        synsets.insert(offset, synset);
    }
}

} // namespace

std::optional<Failure> readWordNet(const QString& folder, WordNet& out) {
    // Parts of speech in the order an entry lists them; the labels are interface catalog keys.
    const struct {
        const char* file;
        const char* label;
    } parts[] = {{"noun", "名词"}, {"verb", "动词"}, {"adj", "形容词"}, {"adv", "副词"}};

    QHash<QString, QList<SenseRow>> byTerm;
    QStringList termOrder;
    for (const auto& part : parts) {
        QList<QByteArray> data, index;
        if (auto failure = readLines(folder + "/data." + part.file, data))
            return failure;
        if (auto failure = readLines(folder + "/index." + part.file, index))
            return failure;
        QHash<QByteArray, Synset> synsets;
        readData(data, synsets);
        if (synsets.isEmpty())
            return Failure{QStringLiteral("%1/data.%2 holds no synsets").arg(folder, part.file)};
        // "lemma pos synset_cnt p_cnt [ptr…] sense_cnt tagsense_cnt offset…": offsets in sense
        // order, most frequent first.
        for (const QByteArray& line : index) {
            if (line.isEmpty() || line.startsWith(' '))
                continue;
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 4)
                continue;
            const int synsetCount = fields[2].toInt();
            if (synsetCount <= 0 || fields.size() < 4 + synsetCount)
                continue;
            const QString term = WordDatabase::key(lemmaText(fields[0]));
            if (term.isEmpty())
                continue;
            if (!byTerm.contains(term))
                termOrder.append(term);
            QList<SenseRow>& senses = byTerm[term];
            for (qsizetype i = fields.size() - synsetCount; i < fields.size(); ++i) {
                const auto found = synsets.constFind(fields[i]);
                if (found == synsets.cend())
                    continue;
                const QByteArray examples =
                    QJsonDocument(QJsonArray::fromStringList(found->examples))
                        .toJson(QJsonDocument::Compact);
                senses.append(SenseRow{term, QString::fromUtf8(part.label), found->gloss,
                                       QString::fromUtf8(examples)});
            }
        }

        // "form base [base…]" per line: the irregular forms.
        QList<QByteArray> exceptions;
        if (auto failure = readLines(folder + "/" + part.file + ".exc", exceptions))
            return failure;
        for (const QByteArray& line : exceptions) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            const QString form = WordDatabase::key(lemmaText(fields[0]));
            for (qsizetype i = 1; i < fields.size(); ++i) {
                const QString base = WordDatabase::key(lemmaText(fields[i]));
                if (!form.isEmpty() && !base.isEmpty() && form != base)
                    out.forms.append(FormRow{form, base});
            }
        }
    }
    for (const QString& term : termOrder)
        out.senses += byTerm.value(term);
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
