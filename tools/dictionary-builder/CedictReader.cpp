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
// Chinese word's frequency; later ones share the last.
constexpr qint64 positionsPerRank = 32;
// The popularity of an English word without a frequency rank, as ECDICT's reader gives it.
constexpr qint64 unrankedPopularity = 500000;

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

// Removes the notes in round and square brackets, innermost first, so a note that holds a
// pinyin reading in its own brackets goes as a whole.
QString withoutNotes(QString text) {
    static const QRegularExpression notes(QStringLiteral("\\([^()]*\\)|\\[[^\\[\\]]*\\]"));
    for (qsizetype size = -1; size != text.size();) {
        size = text.size();
        text.remove(notes);
    }
    return text;
}

bool isCrossReference(const QString& definition) {
    static const QStringList prefixes = {"variant of", "old variant of", "see ",    "surname ",
                                         "CL:",        "abbr. for",      "used in", "also written",
                                         "also pr.",   "Taiwan pr."};
    return std::any_of(prefixes.cbegin(), prefixes.cend(),
                       [&](const QString& prefix) { return definition.startsWith(prefix); });
}

// A definition of a sense a learner seldom meets: "(literary) messenger", "(archaic) four".
bool isMarked(const QString& definition) {
    static const QRegularExpression register_(
        QStringLiteral("^\\((?:literary|archaic|old|dialect|classical|obsolete)\\b"));
    return register_.match(definition).hasMatch();
}

// How common an English rendering is: its own frequency rank, or for a phrase of two or
// three ranked words that has none ("how much", "bear fruit") the rank of its rarest word.
qint64 popularityOf(const QString& spelling, const QHash<QString, qint64>& englishPopularity) {
    const QString key = WordDatabase::key(spelling);
    const qint64 own = englishPopularity.value(key, unrankedPopularity);
    if (own < unrankedPopularity)
        return own;
    const QStringList words = key.split(QLatin1Char(' '));
    if (words.size() < 2 || words.size() > 3)
        return unrankedPopularity;
    qint64 rarest = 0;
    for (const QString& word : words)
        rarest = std::max(rarest, englishPopularity.value(word, unrankedPopularity));
    return rarest;
}

// How an entry of a headword stands among its others, the common first.
enum class Standing { ordinary, marked, variant, properName };

Standing standingOf(const QJsonObject& entry, const QJsonArray& definitions) {
    const QString pinyin = entry.value(QStringLiteral("pinyin")).toString();
    if (!pinyin.isEmpty() && pinyin.at(0).isUpper())
        return Standing::properName; // "Ping2 guo3", the firm
    // "variant of 瞭", "old variant of 汝", "(literary) variant of …"; not "to understand
    // clearly (variant of 瞭)", a meaning with a note.
    static const QRegularExpression variant(
        QStringLiteral("^\\(?(?:\\([a-z]+\\) )?(?:[A-Za-z-]+ ){0,2}variant of "));
    bool everyMarked = true, anyMeaning = false;
    for (const QJsonValue& value : definitions) {
        const QString definition = value.toString();
        if (variant.match(definition).hasMatch())
            return Standing::variant;
        if (isCrossReference(definition))
            continue;
        anyMeaning = true;
        everyMarked = everyMarked && isMarked(definition);
    }
    return anyMeaning && everyMarked ? Standing::marked : Standing::ordinary;
}

bool holdsLetterOrDigit(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x2E80; });
}

} // namespace

QList<CedictRendering> cedictRenderings(const QString& definition,
                                        const QHash<QString, qint64>& englishPopularity) {
    // Words, and the dictionary's own affixes and particles ("-ism", "~'s").
    static const QRegularExpression plain(QStringLiteral("^[~-]?[A-Za-z'][A-Za-z'~ -]*$"));
    static const QRegularExpression article(QStringLiteral("^(to|a|an|the) "));
    static const QRegularExpression pronunciation(QStringLiteral("^(?:[A-Za-z.]+ )?pr\\.$"));
    static const QRegularExpression reference(
        QStringLiteral("^(?:[A-Za-z-]+ ){0,2}(?:variant|form) of |^(?:same as|see also) "));
    using Kind = CedictRendering::Kind;
    QList<CedictRendering> renderings;
    if (isCrossReference(definition))
        return renderings;
    // A note taken out leaves a space before a comma ("Mao Zedong (1893-1976), leader") or a
    // comma at the end ("to see, to one's surprise, (sth happen suddenly)").
    static const QRegularExpression spaceBeforeComma(QStringLiteral(" +(?=[,:])"));
    static const QRegularExpression trailingCommas(QStringLiteral("[,: ]+$"));
    for (QString piece : withoutNotes(definition).split(QLatin1Char(';'))) {
        piece = piece.simplified();
        piece.remove(spaceBeforeComma);
        piece.remove(trailingCommas);
        std::optional<Kind> marked;
        if (piece.startsWith(QLatin1String("fig. "))) {
            marked = Kind::figurative;
            piece.remove(0, 5);
        } else if (piece.startsWith(QLatin1String("lit. "))) {
            marked = Kind::literal;
            piece.remove(0, 5);
        }
        // "to run" is the verb run, "a cab" a cab; "a bit" is a phrase of its own.
        if (piece.startsWith(QLatin1String("to ")) ||
            !englishPopularity.contains(WordDatabase::key(piece)))
            piece.remove(article);
        piece = piece.trimmed();
        // A piece without a word is no rendering, nor is a reference to another headword or
        // reading ("erhua form of 一下", "euphemistic variant of 屄", "same as 啃書|啃书",
        // "Taiwan pr. [nei3]" once its reading is taken out); a
        // description that names Chinese ("component in Chinese character 殷") is one.
        if (!holdsLetterOrDigit(piece) || piece.contains(QLatin1Char('|')) ||
            pronunciation.match(piece).hasMatch() ||
            (WordDatabase::isChinese(piece) && reference.match(piece).hasMatch()))
            continue;
        Kind kind = plain.match(piece).hasMatch() ? Kind::plain : Kind::written;
        if (marked)
            kind = *marked;
        else if (piece.size() > 40 || piece.count(QLatin1Char(' ')) > 3)
            kind = Kind::long_;
        if (kind == Kind::literal)
            piece.prepend(QLatin1String("lit. "));
        renderings.append(CedictRendering{piece, kind});
    }
    return renderings;
}

std::optional<Failure> readCedict(const QString& path, const QString& frequency,
                                  const QHash<QString, qint64>& englishPopularity, Cedict& out) {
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

    // One entry (a reading) of a headword with its renderings and its place among the others.
    struct Entry {
        QString traditional;
        QList<QList<CedictRendering>> definitions; ///< those with renderings, in their order
        Standing standing = Standing::ordinary;
        qint64 popularity = unrankedPopularity; ///< the best of its plain renderings
        qsizetype position = 0;                 ///< in the file, among its headword's entries
    };
    using Kind = CedictRendering::Kind;
    const QJsonArray entries = document.array();
    QHash<QString, QList<Entry>> byHeadword;
    QStringList headwordOrder;
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        const QString simplified = object.value(QStringLiteral("simplified")).toString();
        if (simplified.isEmpty())
            continue;
        const QJsonArray definitions = object.value(QStringLiteral("english")).toArray();
        QList<Entry>& list = byHeadword[simplified];
        if (list.isEmpty())
            headwordOrder.append(simplified);
        Entry entry{object.value(QStringLiteral("traditional")).toString(),
                    {},
                    standingOf(object, definitions)};
        entry.position = list.size();
        for (const QJsonValue& definition : definitions) {
            const QString text = definition.toString();
            QList<CedictRendering> renderings = cedictRenderings(text, englishPopularity);
            if (renderings.isEmpty())
                continue;
            // A later definition of an entry is a lesser sense: its rendering counts the more
            // common the earlier it stands (half its rank again for every place).
            const qint64 place = entry.definitions.size();
            if (!isMarked(text))
                for (const CedictRendering& rendering : renderings)
                    if (rendering.kind == Kind::plain || rendering.kind == Kind::figurative)
                        entry.popularity = std::min(
                            entry.popularity,
                            popularityOf(rendering.spelling, englishPopularity) * (2 + place) / 2);
            entry.definitions.append(std::move(renderings));
        }
        list.append(std::move(entry));
    }

    const qint64 unranked = ranks.size() + 1;
    QSet<QString> seen;
    for (const QString& simplified : headwordOrder) {
        QList<Entry> group = byHeadword.value(simplified);
        // The last round's order kept the file's, proper names last; count what moves.
        QList<qsizetype> before;
        for (const Entry& entry : group)
            if (entry.standing != Standing::properName)
                before.append(entry.position);
        for (const Entry& entry : group)
            if (entry.standing == Standing::properName)
                before.append(entry.position);
        std::stable_sort(group.begin(), group.end(), [](const Entry& a, const Entry& b) {
            return std::tuple(a.standing, a.popularity) < std::tuple(b.standing, b.popularity);
        });
        for (qsizetype i = 0; i < group.size(); ++i)
            if (group[i].position != before[i]) {
                ++out.reorderedHeadwords;
                break;
            }

        const qint64 rank = ranks.value(simplified, unranked) * positionsPerRank;
        // Every rendering of one definition has that definition's rank. Literal renderings
        // and long descriptions come after the short renderings of their entry.
        const auto last = [](const CedictRendering& r) {
            return r.kind == Kind::literal || r.kind == Kind::long_;
        };
        qint64 definitionNumber = 0;
        const auto add = [&](const Entry& entry, const CedictRendering& rendering, qint64 number) {
            const QString term = WordDatabase::key(rendering.spelling);
            if (term.isEmpty())
                return;
            const qint64 itemRank = rank + std::min(number, positionsPerRank - 1);
            for (const QString& headword : {simplified, entry.traditional}) {
                if (headword.isEmpty())
                    continue;
                const QString identity = term + QChar(0) + headword + QChar(0) + rendering.spelling;
                if (seen.contains(identity))
                    continue;
                seen.insert(identity);
                out.rows.append(
                    CedictRow{term, headword, rendering.spelling, simplified, itemRank});
                ++out.kept[size_t(rendering.kind)];
            }
        };
        for (const Entry& entry : group) {
            for (const bool later : {false, true})
                for (const QList<CedictRendering>& definition : entry.definitions) {
                    if (std::none_of(definition.cbegin(), definition.cend(),
                                     [&](const CedictRendering& r) { return last(r) == later; }))
                        continue;
                    const qint64 number = definitionNumber++;
                    for (const CedictRendering& rendering : definition)
                        if (last(rendering) == later)
                            add(entry, rendering, number);
                }
        }
    }
    if (out.rows.isEmpty())
        return Failure{QStringLiteral("%1 gave no English renderings").arg(path)};
    return std::nullopt;
}

} // namespace parvane::DictionaryBuilder
