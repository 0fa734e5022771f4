#include "dictionary/ChineseLookup.h"

#include "dictionary/GlossPostings.h"
#include "dictionary/WordText.h"
#include "platform/ScriptTransform.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace parvane::ChineseLookup {

namespace {

constexpr int maximumTranslations = 60;
// The gloss search ranks this many terms: one more than are shown tells that there are more.
constexpr qsizetype rankedTerms = 61;

// The gloss search, ranked by the best grade of a term's matching glosses (0 equal, 1 begins
// with, 2 contains), then by their smallest popularity, their shortest length and the term.
const char* const plainQuery =
    "WITH matches AS (\n"
    "    SELECT term, min(CASE WHEN gloss IN (?1, ?2) THEN 0\n"
    "                           WHEN instr(gloss, ?1) = 1 OR instr(gloss, ?2) = 1 THEN 1\n"
    "                           ELSE 2 END) AS grade,\n"
    "                 min(popularity) AS popularity, min(length(gloss)) AS size\n"
    "    FROM chinese\n"
    "    WHERE instr(gloss, ?1) > 0 OR instr(gloss, ?2) > 0\n"
    "    GROUP BY term\n"
    "    ORDER BY grade, popularity, size, term\n"
    "    LIMIT 61\n"
    ")\n"
    "SELECT d.spelling, d.zh FROM matches m JOIN dictionary d ON d.term = m.term\n"
    "ORDER BY m.grade, m.popularity, m.size, m.term";

// Below this many glosses holding the query, reading them all is the quicker way.
constexpr size_t everyGlossLimit = 1000;

// A term's place in the gloss search. Terms are named by their first dictionary row, and those
// rows are in key order, so comparing the numbers compares the keys.
struct Rank {
    int grade = 0;
    qint64 popularity = 0;
    qint64 size = 0;
    qint64 term = 0;

    auto key() const { return std::tie(grade, popularity, size, term); }
    // Each part is the smallest over the term's matching glosses, as the plain statement's min().
    void include(const Rank& other) {
        grade = std::min(grade, other.grade);
        popularity = std::min(popularity, other.popularity);
        size = std::min(size, other.size);
    }
};

// What the search looks for, as the UTF-8 bytes the glosses are stored in.
struct Needle {
    QByteArray c, s;

    // The gloss's grade, or -1 when it holds neither form of the query.
    int grade(QByteArrayView gloss) const {
        if (!gloss.contains(c) && !gloss.contains(s))
            return -1;
        if (gloss == c || gloss == s)
            return 0;
        return gloss.startsWith(c) || gloss.startsWith(s) ? 1 : 2;
    }
};

// Characters of UTF-8 text, counted as SQLite's length() counts them.
qint64 characters(QByteArrayView text) {
    qint64 count = 0;
    for (const char byte : text)
        if ((quint8(byte) & 0xC0) != 0x80)
            ++count;
    return count;
}

// One gloss read by number: its grade for the query, its length, and its rows.
struct GlossHit {
    int grade = -1;
    qint64 size = 0;
    qint64 smallest = std::numeric_limits<qint64>::max(); // smallest popularity of its rows
    std::vector<std::pair<qint64, qint64>> rows;          // (term, popularity)
};

class GlossReader {
public:
    GlossReader(const DictionaryConnection& main, const Needle& needle)
        : needle_(needle),
          statement_(main, "SELECT g.gloss, r.term, r.popularity FROM chinese_glosses g"
                           " JOIN chinese_rows r ON r.gloss = g.id WHERE g.id = ?1") {}

    const GlossHit& read(qint64 number) {
        hit_ = GlossHit{};
        bool first = true;
        statement_.run({number}, [&](const DictionaryRow& row) {
            if (first) {
                first = false;
                const QByteArrayView gloss = row.bytes(0);
                hit_.grade = needle_.grade(gloss);
                hit_.size = characters(gloss);
            }
            const qint64 popularity = row.integer(2);
            hit_.smallest = std::min(hit_.smallest, popularity);
            hit_.rows.emplace_back(row.integer(1), popularity);
        });
        return hit_;
    }

private:
    const Needle& needle_;
    DictionaryStatement statement_;
    GlossHit hit_;
};

const char* const gramsQuery = "SELECT glosses FROM chinese_grams WHERE gram >= ?1 AND gram < ?2";
const char* const startsQuery = "SELECT glosses FROM chinese_starts WHERE gram >= ?1 AND gram < ?2";

// Sorts numbers and drops repeats. The lists of a frequent character's grams hold a good part of
// all glosses; those are sorted through a bitmap of the numbers, in one pass.
void sortUnique(std::vector<qint64>& numbers) {
    constexpr size_t bitmapFrom = 4096;
    constexpr qint64 bitmapLimit = qint64(1) << 24;
    const qint64 largest = numbers.empty() ? 0 : *std::max_element(numbers.begin(), numbers.end());
    if (numbers.size() < bitmapFrom || largest >= bitmapLimit) {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        return;
    }
    std::vector<quint64> bits(size_t(largest / 64) + 1);
    for (const qint64 number : numbers)
        bits[size_t(number / 64)] |= quint64(1) << (number % 64);
    numbers.clear();
    for (size_t word = 0; word < bits.size(); ++word)
        for (quint64 rest = bits[word]; rest; rest &= rest - 1)
            numbers.push_back(qint64(word * 64) + std::countr_zero(rest));
}

// The numbers, ascending, of the glosses whose grams in the ranges of either form of the query
// are listed in `sql`'s table: every gloss holding the query, and some that do not when it is
// longer than two characters.
std::vector<qint64> glossNumbers(const DictionaryConnection& main, const char* sql,
                                 const QString& c, const QString& s) {
    std::vector<qint64> numbers;
    const auto readRange = [&](const QStringList& range) {
        main.run(sql, range, [&](const DictionaryRow& row) {
            if (!GlossPostings::decode(row.bytes(0), numbers))
                throw DictionaryFailure{DictionaryError{DictionaryError::Kind::corrupt}};
        });
    };
    const QStringList first = gramRange(c);
    readRange(first);
    if (const QStringList second = gramRange(s); second != first)
        readRange(second);
    sortUnique(numbers);
    return numbers;
}

void addRows(const GlossHit& hit, QHash<qint64, Rank>& ranks) {
    for (const auto& [term, popularity] : hit.rows) {
        const Rank rank{hit.grade, popularity, hit.size, term};
        auto found = ranks.find(term);
        if (found == ranks.end())
            ranks.insert(term, rank);
        else
            found->include(rank);
    }
}

// Every term of every gloss holding the query.
QHash<qint64, Rank> rankEveryGloss(const std::vector<qint64>& numbers, GlossReader& glosses) {
    QHash<qint64, Rank> ranks;
    for (const qint64 number : numbers)
        if (const GlossHit& hit = glosses.read(number); hit.grade >= 0)
            addRows(hit, ranks);
    return ranks;
}

// The terms that can reach the list: every term with a gloss equal to or beginning with the
// query (they rank first), then of the others those with the smallest popularity among their
// matching glosses, enough to fill the list, with every term tied with the last (the length or
// the name may still decide between them). Glosses are numbered by the smallest popularity of
// their rows, so reading them in number order meets every row below a popularity before any
// gloss whose smallest is above it.
QSet<qint64> likelyTerms(const std::vector<qint64>& starts, const std::vector<qint64>& numbers,
                         GlossReader& glosses) {
    QSet<qint64> starting;
    for (const qint64 number : starts)
        if (const GlossHit& hit = glosses.read(number); hit.grade == 0 || hit.grade == 1)
            for (const auto& row : hit.rows)
                starting.insert(row.first);
    const qsizetype wanted = rankedTerms - starting.size();
    if (wanted <= 0)
        return starting;
    QHash<qint64, qint64> smallest; // term (not starting) → its smallest popularity so far
    // The wanted-th smallest of those, once there are enough: it only falls as rows come, so an
    // old value is an upper bound; it is worked out again now and then, not after every gloss.
    std::optional<qint64> bound;
    qsizetype sinceBound = 0;
    const auto wantedSmallest = [&] {
        std::vector<qint64> values(smallest.cbegin(), smallest.cend());
        std::nth_element(values.begin(), values.begin() + (wanted - 1), values.end());
        return values[size_t(wanted - 1)];
    };
    for (const qint64 number : numbers) {
        const GlossHit& hit = glosses.read(number);
        if (hit.grade < 0)
            continue;
        if (bound && hit.smallest > *bound)
            break; // this gloss's rows and every later one's rank below the bound
        for (const auto& [term, popularity] : hit.rows) {
            if (starting.contains(term))
                continue;
            auto found = smallest.find(term);
            if (found == smallest.end())
                smallest.insert(term, popularity);
            else if (popularity < found.value())
                found.value() = popularity;
        }
        if (smallest.size() >= wanted && (!bound || ++sinceBound > smallest.size() / 4 + 16)) {
            bound = wantedSmallest();
            sinceBound = 0;
        }
    }
    if (smallest.size() >= wanted)
        bound = wantedSmallest();
    QSet<qint64> terms = starting;
    for (auto it = smallest.cbegin(); it != smallest.cend(); ++it)
        if (!bound || it.value() <= *bound)
            terms.insert(it.key());
    return terms;
}

// The ranks of the given terms over all their glosses that hold the query.
QHash<qint64, Rank> rankTerms(const QSet<qint64>& terms, const Needle& needle,
                              const DictionaryConnection& main) {
    const DictionaryStatement glossesOf(main,
                                        "SELECT glosses FROM dictionary_rows WHERE rowid = ?1");
    const DictionaryStatement glossOf(
        main, "SELECT g.gloss, r.popularity FROM chinese_glosses g JOIN chinese_rows r"
              " ON r.gloss = g.id AND r.term = ?2 WHERE g.id = ?1");
    QHash<qint64, Rank> ranks;
    std::vector<qint64> numbers;
    for (const qint64 term : terms) {
        numbers.clear();
        glossesOf.run({term}, [&](const DictionaryRow& row) {
            if (!GlossPostings::decode(row.bytes(0), numbers))
                throw DictionaryFailure{DictionaryError{DictionaryError::Kind::corrupt}};
        });
        for (const qint64 number : numbers)
            glossOf.run({number, term}, [&](const DictionaryRow& row) {
                const QByteArrayView gloss = row.bytes(0);
                const int grade = needle.grade(gloss);
                if (grade < 0)
                    return;
                const Rank rank{grade, row.integer(1), characters(gloss), term};
                auto found = ranks.find(term);
                if (found == ranks.end())
                    ranks.insert(term, rank);
                else
                    found->include(rank);
            });
    }
    return ranks;
}

bool hasCompactTables(const DictionaryConnection& main) {
    bool found = false;
    main.run("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ("
             "'dictionary_rows', 'chinese_glosses', 'chinese_rows', 'chinese_grams',"
             " 'chinese_starts')",
             {}, [&](const DictionaryRow& row) { found = row.integer(0) == 5; });
    return found;
}

} // namespace

const char* plainGlossQuery() {
    return plainQuery;
}

std::optional<QList<GlossRow>> compactGlossRows(const QString& c, const QString& s,
                                                const DictionaryConnection& main,
                                                Strategy strategy) {
    if (!hasCompactTables(main))
        return std::nullopt;
    const Needle needle{c.toUtf8(), s.toUtf8()};
    GlossReader glosses(main, needle);
    const std::vector<qint64> numbers = glossNumbers(main, gramsQuery, c, s);
    const bool automatic = strategy == Strategy::automatic;
    if (automatic)
        strategy = numbers.size() <= everyGlossLimit ? Strategy::everyGloss : Strategy::likelyTerms;
    QHash<qint64, Rank> ranks;
    if (strategy == Strategy::likelyTerms) {
        const QSet<qint64> terms =
            likelyTerms(glossNumbers(main, startsQuery, c, s), numbers, glosses);
        // Reading a term's glosses costs about twice reading one gloss.
        if (!automatic || size_t(terms.size()) * 2 < numbers.size())
            ranks = rankTerms(terms, needle, main);
        else
            ranks = rankEveryGloss(numbers, glosses);
    } else {
        ranks = rankEveryGloss(numbers, glosses);
    }
    std::vector<Rank> ordered(ranks.cbegin(), ranks.cend());
    const auto end = ordered.begin() + std::min<qsizetype>(rankedTerms, qsizetype(ordered.size()));
    std::partial_sort(ordered.begin(), end, ordered.end(),
                      [](const Rank& a, const Rank& b) { return a.key() < b.key(); });
    ordered.erase(end, ordered.end());

    QList<GlossRow> rows;
    const DictionaryStatement rowsOf(
        main, "SELECT coalesce(spelling, term), zh FROM dictionary_rows WHERE term ="
              " (SELECT term FROM dictionary_rows WHERE rowid = ?1) ORDER BY rowid");
    for (const Rank& rank : ordered)
        rowsOf.run({rank.term}, [&](const DictionaryRow& row) {
            rows.append(GlossRow{row.text(0), row.text(1)});
        });
    return rows;
}

QStringList gramRange(const QString& text) {
    const QList<uint> points = text.toUcs4();
    if (points.size() >= 2) {
        const QString gram = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.data()), 2);
        return {gram, gram + QChar(1)};
    }
    return {text, text + QString::fromUcs4(U"\U0010FFFF", 1)};
}

WordLookup answer(const QString& key, const DictionarySource& source) {
    const QString c = WordDatabase::detail::compactChinese(key);
    const QString s = ScriptTransform::apply(c, "Traditional-Simplified").value_or(c);

    QList<ReverseWord> found;
    source.fromCEDICT("SELECT spelling, simplified FROM cedict\n"
                      "WHERE headword = ?1 OR headword = ?2\n"
                      "ORDER BY rank, length(spelling), spelling LIMIT 30",
                      {c, s}, [&](const DictionaryRow& row) {
                          found.append(ReverseWord{row.text(0), row.text(1), true});
                      });
    const auto addGloss = [&](const QString& spelling, const QString& chinese) {
        found.append(ReverseWord{spelling, WordDatabase::detail::definitionText(chinese), false});
    };
    if (const auto rows = compactGlossRows(c, s, source.main())) {
        for (const GlossRow& row : *rows)
            addGloss(row.spelling, row.chinese);
    } else {
        source.main().run(plainQuery, {c, s},
                          [&](const DictionaryRow& row) { addGloss(row.text(0), row.text(1)); });
    }

    WordLookup answer;
    QSet<QString> seen;
    for (const ReverseWord& word : found) {
        const QString id = word.id();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (answer.translations.size() == maximumTranslations) {
            answer.hasMoreTranslations = true;
            break;
        }
        answer.translations.append(word);
    }
    return answer;
}

} // namespace parvane::ChineseLookup
