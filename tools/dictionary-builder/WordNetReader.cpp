#include "Sources.h"
#include "dictionary/WordDatabase.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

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
// and the quoted examples after it. A few lines miss a quotation mark or use one as an
// apostrophe ("I"m siding against"); what pairs wrongly there is no example: a quoted text
// without a letter ("; " between two examples), or one whose closing mark is followed by a
// letter (the mark was an apostrophe, "I"). Those are counted in `broken`.
void readData(const QList<QByteArray>& lines, QHash<QByteArray, Synset>& synsets,
              qsizetype& broken) {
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
                const QRegularExpressionMatch match = it.next();
                const QString example = match.captured(1).trimmed();
                const qsizetype end = match.capturedEnd(0);
                const bool apostrophe = end < text.size() && text.at(end).isLetter();
                if (apostrophe || std::none_of(example.cbegin(), example.cend(),
                                               [](QChar c) { return c.isLetter(); })) {
                    ++broken;
                    continue;
                }
                synset.examples.append(example);
            }
        }
        synsets.insert(offset, synset);
    }
}

// cntlist.rev's "lemma%ss_type:… sense_number tag_count" lines: how often each sense of a
// lemma was tagged in the semantic concordance, keyed by lemma, part letter and sense number
// (satellite adjectives, type 5, count as adjectives).
QHash<QByteArray, qint64> tagCounts(const QList<QByteArray>& lines) {
    QHash<QByteArray, qint64> counts;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        const qsizetype percent = fields[0].indexOf('%');
        if (percent <= 0 || percent + 1 >= fields[0].size())
            continue;
        const char type = fields[0][percent + 1];
        const char part = type == '1' ? 'n' : type == '2' ? 'v' : type == '4' ? 'r' : 'a';
        counts.insert(fields[0].left(percent) + ' ' + part + ' ' + fields[1],
                      fields[2].toLongLong());
    }
    return counts;
}

} // namespace

namespace {

// Spaces and hyphens of a phrase match either ("look up", "look-up").
QString joinerFree(QString text) {
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    return text.toLower();
}

// Whether `word` stands in `text` between characters that are neither letters nor digits.
bool holdsWord(const QString& text, const QString& word) {
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        const qsizetype end = at + word.size();
        if ((at == 0 || !text.at(at - 1).isLetterOrNumber()) &&
            (end == text.size() || !text.at(end).isLetterOrNumber()))
            return true;
    }
    return false;
}

} // namespace

QStringList examplesWithWord(const QStringList& examples, const QString& term,
                             const QStringList& forms) {
    QStringList words{joinerFree(term)};
    for (const QString& form : forms)
        words.append(joinerFree(form));
    QStringList with, without;
    for (const QString& example : examples) {
        const QString text = joinerFree(example);
        if (std::any_of(words.cbegin(), words.cend(),
                        [&](const QString& word) { return holdsWord(text, word); }))
            with.append(example);
        else
            without.append(example);
    }
    return with + without;
}

std::optional<Failure> readWordNet(const QString& folder, WordNet& out) {
    // Parts of speech in the order an entry lists them; the labels are interface catalog keys.
    const struct {
        const char* file;
        const char* label;
        char letter;
    } parts[] = {
        {"noun", "名词", 'n'}, {"verb", "动词", 'v'}, {"adj", "形容词", 'a'}, {"adv", "副词", 'r'}};

    QList<QByteArray> cntlist;
    if (auto failure = readLines(folder + "/cntlist.rev", cntlist))
        return failure;
    const QHash<QByteArray, qint64> counts = tagCounts(cntlist);
    if (counts.isEmpty())
        return Failure{QStringLiteral("%1/cntlist.rev holds no tag counts").arg(folder)};

    struct Counted {
        SenseRow sense;
        qint64 count;
    };
    QHash<QString, QList<Counted>> byTerm;
    QStringList termOrder;
    for (const auto& part : parts) {
        QList<QByteArray> data, index;
        if (auto failure = readLines(folder + "/data." + part.file, data))
            return failure;
        if (auto failure = readLines(folder + "/index." + part.file, index))
            return failure;
        QHash<QByteArray, Synset> synsets;
        readData(data, synsets, out.brokenExamples);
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
            QList<Counted>& senses = byTerm[term];
            const qsizetype first = fields.size() - synsetCount;
            for (qsizetype i = first; i < fields.size(); ++i) {
                const auto found = synsets.constFind(fields[i]);
                if (found == synsets.cend())
                    continue;
                const qint64 count = counts.value(fields[0] + ' ' + part.letter + ' ' +
                                                  QByteArray::number(i - first + 1));
                senses.append(Counted{
                    SenseRow{term, QString::fromUtf8(part.label), found->gloss, found->examples},
                    count});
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
    for (const QString& term : termOrder) {
        QList<Counted> senses = byTerm.value(term);
        const QList<Counted> wordnetOrder = senses;
        std::stable_sort(senses.begin(), senses.end(),
                         [](const Counted& a, const Counted& b) { return a.count > b.count; });
        bool moved = false;
        for (qsizetype i = 0; i < senses.size(); ++i) {
            moved = moved || senses[i].sense.gloss != wordnetOrder[i].sense.gloss ||
                    senses[i].sense.pos != wordnetOrder[i].sense.pos;
            out.senses.append(senses[i].sense);
        }
        if (moved)
            ++out.reorderedTerms;
    }
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
