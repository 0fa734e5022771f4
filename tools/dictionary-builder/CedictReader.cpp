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

// A rendering's position in its entry counts within the rank of the Chinese word's frequency.
constexpr qint64 positionsPerRank = 32;

// Chinese words by descending frequency in jieba's "word count tag" lines: word → 1, 2, ….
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

// The plain English words of one definition ("to run; to jog (informal)" → run, jog); none for
// cross-references, classifiers and the like.
QStringList renderings(const QString& definition) {
    static const QRegularExpression brackets(QStringLiteral("\\([^()]*\\)|\\[[^\\[\\]]*\\]"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z' -]*$"));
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
        piece.remove(article);
        piece = piece.trimmed();
        if (piece.isEmpty() || piece.size() > 40 || !plain.match(piece).hasMatch() ||
            piece.count(QLatin1Char(' ')) > 3)
            continue;
        words.append(piece);
    }
    return words;
}

} // namespace

std::optional<Failure> readCedict(const QString& path, const QString& frequency,
                                  QList<CedictRow>& out) {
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
    QSet<QString> seen;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject entry = value.toObject();
        const QString simplified = entry.value(QStringLiteral("simplified")).toString();
        const QString traditional = entry.value(QStringLiteral("traditional")).toString();
        if (simplified.isEmpty())
            continue;
        const qint64 rank = ranks.value(simplified, unranked) * positionsPerRank;
        qint64 position = 0;
        for (const QJsonValue& definition : entry.value(QStringLiteral("english")).toArray()) {
            for (const QString& spelling : renderings(definition.toString())) {
                const QString term = WordDatabase::key(spelling);
                // A proper name ("Apple", the firm) ranks after the common word it spells.
                const qint64 offset = position++ + (spelling.at(0).isUpper() ? 8 : 0);
                const qint64 itemRank = rank + std::min(offset, positionsPerRank - 1);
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
    if (out.isEmpty())
        return Failure{QStringLiteral("%1 gave no English renderings").arg(path)};
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
