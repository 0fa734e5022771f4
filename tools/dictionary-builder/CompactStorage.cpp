/*
 * Rewrites the two plain dictionary tables of an open SQLite database into smaller linked tables,
 * then puts views under the old names. The headword pass goes first, because the gloss pass names
 * each term by the lowest rowid in the new headword table and fills that table's gloss column.
 * Glosses are held in memory, deduplicated and numbered from 1, and the same numbers then tie
 * together the gloss table, its rows, the lists stored on headwords and the two gram indexes.
 * Errors leave as a thrown Failure, with the statements already run still in effect until the
 * caller rolls back.
 */
#include "CompactStorage.h"

#include "Sources.h"
#include "dictionary/GlossPostings.h"

#include <QHash>
#include <algorithm>
#include <sqlite3.h>
#include <vector>

namespace parvane::DictionaryBuilder {

namespace {

// Runs the semicolon-separated statements of `sql` in turn and stops at the first that fails.
void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before being freed, and freed before the
        // throw leaves the function.
        const QString text = QString::fromUtf8(message ? message : "");
        sqlite3_free(message);
        throw Failure{QStringLiteral("compact tables: %1").arg(text)};
    }
}

// Owns one prepared statement and turns SQLite error codes into Failure. The connection is only
// borrowed. Copying is deleted because two owners would finalize the same statement twice.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        // The destructor does not run when a constructor throws, but nothing leaks: SQLite leaves
        // the statement null when preparing fails.
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True while there is a row to read, false once the statement is done.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            fail();
        return result == SQLITE_ROW;
    }
    // Runs an insert with the values bound, ready for the next.
    void insert() {
        if (step())
            fail();
        // The reset makes the statement runnable again but keeps its bindings, so each round has
        // to bind every parameter anew.
        sqlite3_reset(statement_);
    }
    void bind(int index, qint64 value) { sqlite3_bind_int64(statement_, index, value); }
    // SQLITE_STATIC means SQLite keeps only the pointer: the bytes must stay alive and unchanged
    // until insert() returns, so a temporary must not be passed here or to bindBlob. Parameters
    // count from 1, result columns from 0.
    void bind(int index, const QByteArray& text) {
        sqlite3_bind_text(statement_, index, text.constData(), int(text.size()), SQLITE_STATIC);
    }
    void bindBlob(int index, const QByteArray& bytes) {
        sqlite3_bind_blob(statement_, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
    bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const {
        // Makes a deep copy, since SQLite's pointer is good only until the next step.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement_, column)),
                          sqlite3_column_bytes(statement_, column));
    }

private:
    [[noreturn]] void fail() const {
        throw Failure{QStringLiteral("compact tables: %1").arg(sqlite3_errmsg(db_))};
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

struct Gloss {
    QByteArray text;
    qint64 popularity = 0; // the smallest of its rows
};

// `gloss` is first a zero-based index into the gloss list and later the final number from 1;
// `term` is a rowid of dictionary_rows.
struct Row {
    qint64 gloss, term, popularity;
};

// The grams of each gloss (by number, ascending), packed as two 21-bit code points above a
// 22-bit gloss number so that sorting the packed values groups them by gram, numbers ascending.
constexpr int numberBits = 22;

// A gloss's number is its place in `glosses` plus one, so the list must already be in final order.
// With `firstOnly` a gloss gives just the gram at its start.
void writeGrams(sqlite3* db, const char* table, const std::vector<Gloss>& glosses, bool firstOnly) {
    std::vector<quint64> pairs;
    pairs.reserve(glosses.size() * (firstOnly ? 1 : 5));
    for (size_t i = 0; i < glosses.size(); ++i) {
        const QList<uint> points = QString::fromUtf8(glosses[i].text).toUcs4();
        const qsizetype positions =
            firstOnly ? std::min<qsizetype>(1, points.size()) : points.size();
        for (qsizetype p = 0; p < positions; ++p) {
            // The last position has no second character and packs 0 there, so it becomes a
            // one-character gram: 消防员 gives 消防, 防员 and 员.
            const quint64 second = p + 1 < points.size() ? points[p + 1] : 0;
            // The fields fill the 64 bits exactly, 21 + 21 + 22; the highest code point, 0x10FFFF,
            // fits in 21 bits.
            pairs.push_back((quint64(points[p]) << (21 + numberBits)) | (second << numberBits) |
                            quint64(i + 1));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    // A gloss can hold a gram twice, as 看看看 holds 看看, but its number is to be listed once.
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // Code points that are no characters read back as one replacement character, so two packed
    // grams can be one text: their lists are joined.
    QList<QByteArray> grams;
    QHash<QByteArray, std::vector<qint64>> numbersOf;
    for (size_t i = 0; i < pairs.size();) {
        const quint64 gram = pairs[i] >> numberBits;
        const char32_t points[2] = {char32_t(gram >> 21), char32_t(gram & 0x1FFFFF)};
        const QByteArray text = QString::fromUcs4(points, points[1] ? 2 : 1).toUtf8();
        auto found = numbersOf.find(text);
        if (found == numbersOf.end()) {
            grams.append(text);
            found = numbersOf.insert(text, {});
        }
        // Consumes the whole run of one gram, and is what advances the outer loop; the mask keeps
        // the low 22 bits, the gloss number.
        for (; i < pairs.size() && pairs[i] >> numberBits == gram; ++i)
            found->push_back(qint64(pairs[i] & ((quint64(1) << numberBits) - 1)));
    }
    pairs = {};
    // Inserting in key order lets the WITHOUT ROWID table grow at its end.
    std::sort(grams.begin(), grams.end());
    const QByteArray create = QByteArray("CREATE TABLE ") + table +
                              "(gram TEXT PRIMARY KEY, glosses BLOB NOT NULL) WITHOUT ROWID";
    exec(db, create.constData());
    const QByteArray sql = QByteArray("INSERT INTO ") + table + " VALUES (?, ?)";
    Statement insert(db, sql.constData());
    for (const QByteArray& gram : grams) {
        std::vector<qint64>& numbers = numbersOf[gram];
        // Each run is ascending, but joined runs may interleave or repeat a number: 2, 7 followed
        // by 2, 5 becomes 2, 5, 7.
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        const QByteArray stored = GlossPostings::encode(numbers);
        insert.bind(1, gram);
        insert.bindBlob(2, stored);
        insert.insert();
    }
}

void compactHeadwords(sqlite3* db) {
    // The gloss numbers come before the long texts, so reading them never reads a row's
    // overflow pages.
    exec(db, "CREATE TABLE dictionary_rows(term TEXT NOT NULL, glosses BLOB, spelling TEXT,"
             " ipa TEXT, zh TEXT, en TEXT);"
             "INSERT INTO dictionary_rows(term, spelling, ipa, zh, en) SELECT term, CASE WHEN"
             " spelling = term THEN NULL ELSE spelling END, ipa, zh, en FROM dictionary"
             " ORDER BY term, rowid;"
             "DROP TABLE dictionary;"
             "CREATE VIEW dictionary(term, spelling, ipa, zh, en) AS SELECT term,"
             " coalesce(spelling, term), ipa, zh, en FROM dictionary_rows;"
             "CREATE INDEX dictionary_term ON dictionary_rows(term)");
}

void compactGlosses(sqlite3* db) {
    std::vector<Gloss> glosses;
    std::vector<Row> rows;
    {
        QHash<QByteArray, qint64> numberOf;
        // The LEFT JOIN keeps a gloss whose term has no headword row, with a NULL id, so that it
        // is reported below and not silently lost.
        Statement read(db, "SELECT t.id, c.gloss, c.popularity FROM chinese c LEFT JOIN (SELECT"
                           " term, min(rowid) AS id FROM dictionary_rows GROUP BY term) t"
                           " ON t.term = c.term");
        while (read.step()) {
            if (read.isNull(0) || read.isNull(2))
                throw Failure{QStringLiteral("compact tables: a Chinese gloss of a term without a"
                                             " headword row, or without a popularity")};
            const QByteArray text = read.bytes(1);
            const qint64 popularity = read.integer(2);
            auto found = numberOf.find(text);
            if (found == numberOf.end()) {
                // The size before the push is the index the new gloss will get.
                found = numberOf.insert(text, qint64(glosses.size()));
                glosses.push_back(Gloss{text, popularity});
            }
            Gloss& gloss = glosses[size_t(found.value())];
            gloss.popularity = std::min(gloss.popularity, popularity);
            rows.push_back(Row{found.value(), read.integer(0), popularity});
        }
    }
    // Numbered by smallest popularity: a scan of the glosses holding a text in number order meets
    // their rows roughly in popularity order and can stop once a gloss's smallest is too large.
    std::vector<qint64> order(glosses.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qint64(i);
    std::sort(order.begin(), order.end(), [&](qint64 a, qint64 b) {
        const Gloss& x = glosses[size_t(a)];
        const Gloss& y = glosses[size_t(b)];
        // Texts are distinct here, so the tie-break gives one fixed order. Glosses b (5), a (5)
        // and c (2) are numbered c = 1, a = 2, b = 3.
        return x.popularity != y.popularity ? x.popularity < y.popularity : x.text < y.text;
    });
    std::vector<qint64> numberOfIndex(glosses.size());
    std::vector<Gloss> numbered(glosses.size());
    for (size_t n = 0; n < order.size(); ++n) {
        // Maps an old index to its new number, for the rows that still hold indexes.
        numberOfIndex[size_t(order[n])] = qint64(n + 1);
        numbered[n] = std::move(glosses[size_t(order[n])]);
    }
    glosses = std::move(numbered);
    for (Row& row : rows)
        row.gloss = numberOfIndex[size_t(row.gloss)];
    // A term listed twice with one gloss counts with its smaller popularity, as a search that
    // takes the smallest of a term's matching rows would.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Popularity comes last in the comparison so that the unique below, which keeps the first
        // of equals, keeps the smallest: of (4, 9, 30) and (4, 9, 700) the first stays. It also
        // makes (gloss, term) fit to be a primary key.
        return std::tie(a.gloss, a.term, a.popularity) < std::tie(b.gloss, b.term, b.popularity);
    });
    rows.erase(std::unique(rows.begin(), rows.end(),
                           [](const Row& a, const Row& b) {
                               return a.gloss == b.gloss && a.term == b.term;
                           }),
               rows.end());

    // The highest number equals the count, so at most 4194303 glosses fit; one more would spill
    // into the bits of the second code point in writeGrams.
    if (glosses.size() >= (size_t(1) << numberBits))
        throw Failure{QStringLiteral("too many Chinese glosses for the gram index")};
    exec(db, "CREATE TABLE chinese_glosses(id INTEGER PRIMARY KEY, gloss TEXT NOT NULL);"
             "CREATE TABLE chinese_rows(gloss INTEGER NOT NULL, term INTEGER NOT NULL,"
             " popularity INTEGER NOT NULL, PRIMARY KEY(gloss, term)) WITHOUT ROWID");
    {
        Statement insert(db, "INSERT INTO chinese_glosses VALUES (?, ?)");
        for (size_t n = 0; n < glosses.size(); ++n) {
            insert.bind(1, qint64(n + 1));
            insert.bind(2, glosses[n].text);
            insert.insert();
        }
    }
    {
        Statement insert(db, "INSERT INTO chinese_rows VALUES (?, ?, ?)");
        for (const Row& row : rows) {
            insert.bind(1, row.gloss);
            insert.bind(2, row.term);
            insert.bind(3, row.popularity);
            insert.insert();
        }
    }
    // Each term's glosses, on its first headword row.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Brings a term's rows together with its gloss numbers ascending and, after the unique
        // above, distinct.
        return std::tie(a.term, a.gloss) < std::tie(b.term, b.gloss);
    });
    {
        // Terms without a Chinese gloss are not visited and keep NULL.
        Statement update(db, "UPDATE dictionary_rows SET glosses = ? WHERE rowid = ?");
        for (size_t i = 0; i < rows.size();) {
            const qint64 term = rows[i].term;
            std::vector<qint64> numbers;
            for (; i < rows.size() && rows[i].term == term; ++i)
                numbers.push_back(rows[i].gloss);
            const QByteArray stored = GlossPostings::encode(numbers);
            update.bindBlob(1, stored);
            update.bind(2, term);
            update.insert();
        }
    }
    rows = {};
    writeGrams(db, "chinese_grams", glosses, false);
    writeGrams(db, "chinese_starts", glosses, true);
    // SQLite does not reorder the tables of a CROSS JOIN, so the written order is the order of the
    // loops.
    exec(db, "DROP TABLE chinese;"
             // Glosses first: a search of the view by gloss text reads each gloss once.
             "CREATE VIEW chinese(term, gloss, popularity) AS SELECT d.term, g.gloss, r.popularity"
             " FROM chinese_glosses g CROSS JOIN chinese_rows r ON r.gloss = g.id"
             " CROSS JOIN dictionary_rows d ON d.rowid = r.term");
}

} // namespace

// A second call on a converted database throws, since dictionary_rows already exists.
void compactMainDatabase(sqlite3* db) {
    compactHeadwords(db);
    compactGlosses(db);
}

} // namespace parvane::DictionaryBuilder
