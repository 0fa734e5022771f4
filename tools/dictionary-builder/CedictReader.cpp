#include "Sources.h"
#include "dictionary/WordDatabase.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace parvane::DictionaryBuilder {

namespace {

// A definition's number among its headword's definitions counts within the rank of the
// Chinese word's frequency.
constexpr qint64 positionsPerRank = 32;

QHash<QString, qint64> frequencyRanks(const QString& path, std::optional<Failure>& failure) {
    QHash<QString, qint64> ranks;
    if (path.isEmpty())
        return ranks;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failure = Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
        return ranks;
    }
    QList<QPair<qint64, QString>> counts;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            counts.append({fields[1].toLongLong(), QString::fromUtf8(fields[0])});
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = 0; i < counts.size(); ++i)
        ranks.insert(counts[i].second, i + 1);
    return ranks;
}

} // namespace

QStringList cedictRenderings(const QString& definition, const QSet<QString>& englishTerms) {
    static const QRegularExpression brackets(QStringLiteral("\\([^()]*\\)|\\[[^\\[\\]]*\\]"));
    // Words, and the dictionary's own affixes and particles ("-ism", "~'s").
    static const QRegularExpression plain(QStringLiteral("^[~-]?[A-Za-z'][A-Za-z'~ -]*$"));
    static const QRegularExpression article(QStringLiteral("^(to|a|an|the) "));
    static const QStringList skipped = {"variant of", "old variant of", "see ",    "surname ",
                                        "CL:",        "abbr. for",      "used in", "also written",
                                        "also pr."};
    QStringList words;
    for (const QString& skip : skipped)
        if (definition.startsWith(skip))
            return words;
    for (QString piece : definition.split(QLatin1Char(';'))) {
        piece.remove(brackets);
        piece = piece.simplified();
        // "to run" is the verb run, "a cab" a cab; "a bit" is a phrase of its own.
        if (piece.startsWith(QLatin1String("to ")) ||
            !englishTerms.contains(WordDatabase::key(piece)))
            piece.remove(article);
        piece = piece.trimmed();
        if (piece.isEmpty() || piece.size() > 40 || !plain.match(piece).hasMatch() ||
            piece.count(QLatin1Char(' ')) > 3)
            continue;
        words.append(piece);
    }
    return words;
}

std::optional<Failure> readCedict(const QString& path, const QString& frequency,
                                  const QSet<QString>& englishTerms, QList<CedictRow>& out) {
    std::optional<Failure> failure;
    const QHash<QString, qint64> ranks = frequencyRanks(frequency, failure);
    if (failure)
        return failure;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return Failure{QStringLiteral("%1 is not a JSON array: %2").arg(path, error.errorString())};

    const qint64 unranked = ranks.size() + 1;
    // The entries of each Simplified headword, in the file's order, the common words before
    // the proper names (whose pinyin is capitalised: "Ping2 guo3", the firm).
    const QJsonArray entries = document.array();
    QHash<QString, QList<QJsonObject>> byHeadword;
    QStringList headwordOrder;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString simplified = entry.value(QStringLiteral("simplified")).toString();
        if (simplified.isEmpty())
            continue;
        QList<QJsonObject>& list = byHeadword[simplified];
        if (list.isEmpty())
            headwordOrder.append(simplified);
        list.append(entry);
    }
    const auto isProperName = [](const QJsonObject& entry) {
        const QString pinyin = entry.value(QStringLiteral("pinyin")).toString();
        return !pinyin.isEmpty() && pinyin.at(0).isUpper();
    };
    QSet<QString> seen;
    for (const QString& simplified : headwordOrder) {
        QList<QJsonObject> group = byHeadword.value(simplified);
        std::stable_partition(group.begin(), group.end(),
                              [&](const QJsonObject& entry) { return !isProperName(entry); });
        const qint64 rank = ranks.value(simplified, unranked) * positionsPerRank;
        // Every rendering of one definition has that definition's rank.
        qint64 definitionNumber = 0;
        for (const QJsonObject& entry : group) {
            const QString traditional = entry.value(QStringLiteral("traditional")).toString();
            for (const QJsonValue& definition : entry.value(QStringLiteral("english")).toArray()) {
                const QStringList words = cedictRenderings(definition.toString(), englishTerms);
                if (words.isEmpty())
                    continue;
                const qint64 itemRank = rank + std::min(definitionNumber++, positionsPerRank - 1);
                for (const QString& spelling : words) {
                    const QString term = WordDatabase::key(spelling);
                    if (term.isEmpty())
                        continue;
                    for (const QString& headword : {simplified, traditional}) {
                        if (headword.isEmpty())
                            continue;
                        const QString identity = term + QChar(0) + headword + QChar(0) + spelling;
                        if (seen.contains(identity))
                            continue;
                        seen.insert(identity);
                        out.append(CedictRow{term, headword, spelling, simplified, itemRank});
                    }
                }
            }
        }
    }
    if (out.isEmpty())
        return Failure{QStringLiteral("%1 gave no English renderings").arg(path)};
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
