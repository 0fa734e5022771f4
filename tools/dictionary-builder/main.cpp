// Makes the two dictionary databases from public word lists:
//   ParvaneDictionary.sqlite  ECDICT headwords and Chinese glosses, WordNet senses, word forms
//   ParvaneCCCEDICT.sqlite    CC-CEDICT's English renderings of Chinese headwords
// Every English headword is stored as WordDatabase::key of itself, computed by the program's
// own function, so lookups compare byte for byte. Each file is written beside its final name
// and renamed into place only when complete.

#include "CompactStorage.h"
#include "Sources.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <sqlite3.h>

using namespace parvane::DictionaryBuilder;

namespace {

// Owns the connection to one file being built, with a single transaction open from the constructor
// to finish. If a writer throws before finish, the destructor closes the file uncommitted and
// whatever is already at the final name stays untouched.
class Database {
public:
    explicit Database(const QString& path) : path_(path) {
        // A file left by an earlier run would still hold its tables, and the CREATE TABLE
        // statements would fail on it.
        QFile::remove(path);
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK)
            throw Failure{QStringLiteral("cannot create %1").arg(path)};
        // The order matters: the page size must be set before the first table is made, and
        // synchronous cannot be changed once BEGIN has run. Without a journal SQLite cannot roll
        // back, so a failed build's file is abandoned and never repaired. One transaction spans
        // all inserts, which spares a commit per row.
        exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA page_size=4096;"
             "BEGIN");
    }
    // After finish the pointer is null, which sqlite3_close accepts as nothing to do.
    ~Database() { sqlite3_close(db_); }

    // Runs one or more statements separated by semicolons and stops at the first that fails.
    // SQLite allocates the message, so its text is copied before it is freed and the exception
    // leaves.
    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : "");
            sqlite3_free(message);
            throw Failure{QStringLiteral("%1: %2").arg(path_, text)};
        }
    }

    // Inserts rows through one prepared statement; `bind` binds one row's values.
    template <typename Row, typename Bind>
    void insert(const char* sql, const QList<Row>& rows, Bind bind) {
        // The statement is compiled once and reset after each row. A reset keeps the old bindings,
        // so `bind` must set every parameter for every row, or a value from the row before would
        // be stored again.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw Failure{QStringLiteral("%1: %2").arg(path_, sqlite3_errmsg(db_))};
        for (const Row& row : rows) {
            bind(Binder{statement}, row);
            if (sqlite3_step(statement) != SQLITE_DONE) {
                // The error text belongs to the connection and later calls may change it, so it is
                // copied before the statement is finalized.
                const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
                sqlite3_finalize(statement);
                throw Failure{QStringLiteral("%1: %2").arg(path_, text)};
            }
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
    }

    // Borrows the statement for the length of one `bind` call. Indexes are SQLite's parameter
    // numbers, which start at 1, not 0.
    struct Binder {
        sqlite3_stmt* statement;
        void text(int index, const QString& value) const {
            const QByteArray bytes = value.toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because `bytes` is
            // gone when this method returns, before the statement is stepped.
            sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT);
        }
        void integer(int index, qint64 value) const { sqlite3_bind_int64(statement, index, value); }
    };

    // Borrowed, and null after finish. Code that uses it works inside the open transaction and
    // must leave it open, since the COMMIT in finish fails when no transaction is active.
    sqlite3* handle() const { return db_; }

    // Commits, packs the file into as few pages as it needs and moves it to its final name.
    void finish(const QString& finalPath) {
        // COMMIT has to come first, because VACUUM cannot run inside a transaction.
        exec("COMMIT");
        exec("VACUUM");
        // The file is closed before it is renamed, and the pointer is cleared so that the
        // destructor does not close it a second time.
        sqlite3_close(db_);
        db_ = nullptr;
        // QFile::rename does not overwrite an existing file, so the former database has to go
        // first.
        QFile::remove(finalPath);
        if (!QFile::rename(path_, finalPath))
            throw Failure{QStringLiteral("cannot move %1 to %2").arg(path_, finalPath)};
    }

private:
    // The temporary ".part" name: it labels each error message and is what finish renames from.
    QString path_;
    sqlite3* db_ = nullptr;
};

using Meta = QList<QPair<QString, QString>>;

// The key is the primary key, so giving the same --meta key twice ends the build with an error and
// does not overwrite the first value.
void writeMeta(Database& db, const Meta& meta) {
    db.exec("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.insert("INSERT INTO meta(key, value) VALUES (?, ?)", meta,
              [](const Database::Binder& b, const QPair<QString, QString>& row) {
                  b.text(1, row.first);
                  b.text(2, row.second);
              });
}

// Fills the tables in an order the steps rely on: headwords and glosses before they are compacted,
// and the merged word forms before the senses, whose examples are ordered with them.
void writeMain(const QString& folder, const Ecdict& ecdict, const WordNet& wordnet,
               const Meta& meta) {
    Database db(folder + "/ParvaneDictionary.sqlite.part");
    writeMeta(db, meta);
    // Neither of the first two tables has a key, so many rows may share a term. The tables after
    // them refuse duplicates through their primary keys, so the code below must number senses and
    // texts uniquely and remove repeated form pairs.
    db.exec("CREATE TABLE dictionary(term TEXT NOT NULL, spelling TEXT NOT NULL, ipa TEXT,"
            " zh TEXT, en TEXT);"
            "CREATE TABLE chinese(term TEXT NOT NULL, gloss TEXT NOT NULL, popularity INTEGER);"
            // A word's forms and senses are read by the word: the tables are their own index.
            "CREATE TABLE forms(form TEXT NOT NULL, base TEXT NOT NULL,"
            " PRIMARY KEY(form, base)) WITHOUT ROWID;"
            "CREATE TABLE terms(term TEXT NOT NULL, id INTEGER NOT NULL,"
            " PRIMARY KEY(term, id)) WITHOUT ROWID;"
            // The lemmas of one synset share its part of speech and gloss, stored once; each
            // sense keeps its own examples. The view has the columns the lookups read.
            "CREATE TABLE sense_texts(id INTEGER PRIMARY KEY, pos TEXT, gloss TEXT);"
            "CREATE TABLE senses(id INTEGER PRIMARY KEY, text INTEGER NOT NULL, examples TEXT);"
            "CREATE VIEW synsets(id, pos, gloss, examples) AS SELECT s.id, t.pos, t.gloss,"
            " s.examples FROM senses s JOIN sense_texts t ON t.id = s.text");

    // Several rows can share a key ("Apple", "apple"); a lookup keeps the first, so the row
    // spelled as its key comes first, then rows with a definition, then the more frequent.
    QList<HeadwordRow> headwords = ecdict.headwords;
    // Rows equal in term and rank keep the order of the source because the sort is stable, which
    // makes the first row for a key the same on each run over the same input.
    std::stable_sort(headwords.begin(), headwords.end(),
                     [](const HeadwordRow& a, const HeadwordRow& b) {
                         // Smaller tuples win, and false sorts before true. For the key "apple",
                         // the spelling "apple" starts with false and "Apple" with true, so
                         // "apple" comes first even when its popularity number is larger. Among
                         // rows alike in the first two parts, the lower popularity number goes
                         // first.
                         const auto rank = [](const HeadwordRow& r) {
                             return std::tuple(r.spelling != r.term,
                                               r.zh.isEmpty() && r.en.isEmpty(), r.popularity);
                         };
                         if (a.term != b.term)
                             return a.term < b.term;
                         return rank(a) < rank(b);
                     });
    db.insert("INSERT INTO dictionary VALUES (?, ?, ?, ?, ?)", headwords,
              [](const Database::Binder& b, const HeadwordRow& row) {
                  b.text(1, row.term);
                  b.text(2, row.spelling);
                  b.text(3, row.ipa);
                  b.text(4, row.zh);
                  b.text(5, row.en);
              });
    db.insert("INSERT INTO chinese VALUES (?, ?, ?)", ecdict.glosses,
              [](const Database::Binder& b, const GlossRow& row) {
                  b.text(1, row.term);
                  b.text(2, row.gloss);
                  b.integer(3, row.popularity);
              });
    // The two tables are stored compactly, behind views of the same names.
    compactMainDatabase(db.handle());

    // WordNet's pairs go in first, then those ECDICT adds. A pair found in both, such as "ran" and
    // "run", must be kept once, because (form, base) is the primary key and a repeat would stop
    // the build. One form with two bases keeps both rows.
    QList<FormRow> forms;
    QSet<QPair<QString, QString>> seen;
    for (const QList<FormRow>* list : {&wordnet.forms, &ecdict.forms})
        for (const FormRow& row : *list)
            if (!seen.contains({row.form, row.base})) {
                seen.insert({row.form, row.base});
                forms.append(row);
            }
    db.insert("INSERT INTO forms VALUES (?, ?)", forms,
              [](const Database::Binder& b, const FormRow& row) {
                  b.text(1, row.form);
                  b.text(2, row.base);
              });

    // One sense row per lemma and sense, numbered in sense order, so "ORDER BY id" lists a
    // word's senses as WordNet ranks them.
    qint64 id = 0;
    // Holds pointers into wordnet.senses, which stays unchanged for the whole function. The ids
    // start at 1 and are used for both `terms` and `senses`, which is what joins a word to its
    // senses.
    QList<QPair<qint64, const SenseRow*>> numbered;
    for (const SenseRow& sense : wordnet.senses)
        numbered.append({++id, &sense});
    db.insert("INSERT INTO terms VALUES (?, ?)", numbered,
              [](const Database::Binder& b, const QPair<qint64, const SenseRow*>& row) {
                  b.text(1, row.second->term);
                  b.integer(2, row.first);
              });
    // A sense's examples come from its synset and often show a synonym: those with the word
    // itself or one of its forms come first, then the others.
    QHash<QString, QStringList> formsOf;
    // Turns the merged pairs round, from a base to its forms. As `forms` has no repeats, neither
    // does any of these lists.
    for (const FormRow& row : forms)
        formsOf[row.base].append(row.form);
    // Maps each distinct pair of part of speech and gloss to its row number. Three lemmas with the
    // same pair make three rows in `senses`, all with the same `text` number, and one row in
    // `sense_texts`.
    QHash<QPair<QString, QString>, qint64> textNumbers;
    QList<QPair<qint64, QPair<QString, QString>>> texts;
    for (const SenseRow& sense : wordnet.senses) {
        const QPair<QString, QString> text{sense.pos, sense.gloss};
        if (!textNumbers.contains(text)) {
            // Both lines must see the same size: with an empty list, the map and the row both get
            // 1. Appending first would leave the map one ahead of the row's id.
            textNumbers.insert(text, texts.size() + 1);
            texts.append({texts.size() + 1, text});
        }
    }
    db.insert("INSERT INTO sense_texts VALUES (?, ?, ?)", texts,
              [](const Database::Binder& b, const QPair<qint64, QPair<QString, QString>>& row) {
                  b.integer(1, row.first);
                  b.text(2, row.second.first);
                  b.text(3, row.second.second);
              });
    db.insert("INSERT INTO senses VALUES (?, ?, ?)", numbered,
              [&](const Database::Binder& b, const QPair<qint64, const SenseRow*>& row) {
                  const SenseRow& sense = *row.second;
                  // A word without recorded forms gets an empty list here, so only the word itself
                  // can bring an example forward.
                  const QStringList examples =
                      examplesWithWord(sense.examples, sense.term, formsOf.value(sense.term));
                  b.integer(1, row.first);
                  // The loop above entered a number for each sense's pair, so this lookup finds
                  // one and does not fall back to 0.
                  b.integer(2, textNumbers.value({sense.pos, sense.gloss}));
                  // Kept as a compact JSON array in one text column; a sense with no examples
                  // stores "[]", not NULL.
                  b.text(3, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(examples))
                                                  .toJson(QJsonDocument::Compact)));
              });
    db.finish(folder + "/ParvaneDictionary.sqlite");
}

void writeCedict(const QString& folder, const QList<CedictRow>& rows, const Meta& meta) {
    Database db(folder + "/ParvaneCCCEDICT.sqlite.part");
    writeMeta(db, meta);
    db.exec("CREATE TABLE cedict(term TEXT NOT NULL, headword TEXT NOT NULL,"
            " spelling TEXT NOT NULL, simplified TEXT NOT NULL, rank INTEGER NOT NULL)");
    db.insert("INSERT INTO cedict VALUES (?, ?, ?, ?, ?)", rows,
              [](const Database::Binder& b, const CedictRow& row) {
                  b.text(1, row.term);
                  b.text(2, row.headword);
                  b.text(3, row.spelling);
                  b.text(4, row.simplified);
                  b.integer(5, row.rank);
              });
    // Made after the rows are in, so each index is built once over the full table and not updated
    // at every insert.
    db.exec("CREATE INDEX cedict_headword ON cedict(headword);"
            "CREATE INDEX cedict_term ON cedict(term)");
    db.finish(folder + "/ParvaneCCCEDICT.sqlite");
}

// Reads one statement's rows as tab-separated lines.
QStringList rows(const QString& path, const char* sql) {
    // A file that cannot be opened or a statement that cannot be prepared gives an empty list and
    // no error. The report then shows a gap or "-", for instance when the SQLite library was built
    // without the dbstat table.
    sqlite3* db = nullptr;
    QStringList lines;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList values;
                // A NULL column yields a null pointer, which fromUtf8 turns into an empty string,
                // so each line keeps its full number of fields.
                for (int i = 0; i < sqlite3_column_count(statement); ++i)
                    values.append(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
                lines.append(values.join(QLatin1Char('\t')));
            }
        // Finalize accepts the null statement a failed prepare leaves, and the connection below
        // must be closed even when opening it failed.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return lines;
}

// "dictionary-build.txt" beside the databases: each file's size, each table's rows and bytes,
// and what the cleaning of the word lists did.
void writeReport(const QString& folder, const Ecdict& ecdict, const WordNet& wordnet,
                 const Cedict& cedict, qint64 milliseconds) {
    // Reads the finished files under their final names, so both writers must have run before this.
    QFile file(folder + "/dictionary-build.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Failure{
            QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString())};
    QTextStream out(&file);
    for (const char* name : {"ParvaneDictionary.sqlite", "ParvaneCCCEDICT.sqlite"}) {
        const QString path = folder + "/" + name;
        out << name << ": " << QFileInfo(path).size() << " bytes\n";
        out << "  table or index\trows\tbytes\n";
        // Views are not selected, so the compacted data appears under the tables that really hold
        // it, not under the view names that the lookups use.
        const QStringList tables =
            rows(path, "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'index') "
                       "ORDER BY name");
        // The dbstat table has a row per page, so the sum is whole pages, free space inside them
        // included. Each line is "name, tab, bytes", and section splits it at the first tab.
        QHash<QString, QString> bytes;
        for (const QString& line : rows(path, "SELECT name, sum(pgsize) FROM dbstat GROUP BY name"))
            bytes.insert(line.section('\t', 0, 0), line.section('\t', 1));
        for (const QString& line : tables) {
            const QString table = line.section('\t', 0, 0);
            // Only tables are counted; an index, such as the one SQLite makes for the key of
            // `meta`, shows "-" in the rows column.
            QString count = QStringLiteral("-");
            if (line.section('\t', 1) == "table") {
                const QByteArray sql = "SELECT count(*) FROM \"" + table.toUtf8() + "\"";
                count = rows(path, sql.constData()).value(0);
            }
            out << "  " << table << "\t" << count << "\t" << bytes.value(table, "-") << "\n";
        }
    }
    const QString main = folder + "/ParvaneDictionary.sqlite";
    out << "ECDICT translations with a note in brackets: " << ecdict.bracketedRows << "\n";
    // In a GLOB set a "]" right after the opening "[" stands for itself, so this set holds both
    // square brackets, the round ones and the full-width pairs. Moving that "]" would end the set
    // early.
    out << "Chinese glosses holding a bracket: "
        << rows(main, "SELECT count(*) FROM chinese WHERE gloss GLOB '*[][()（）〔〕]*'").value(0)
        << "\n";
    const GlossCleaning& cleaning = ecdict.cleaning;
    out << "ECDICT glosses cut at a part-of-speech label: " << cleaning.partOfSpeech
        << "; usage notes in angle brackets taken out: " << cleaning.angleNotes
        << "; lines with a subject label in 【】: " << cleaning.subjectLabels
        << "; glosses without their source (来源于…): " << cleaning.sourceLines
        << "; trailing ellipses taken off: " << cleaning.ellipses << "\n";
    out << "WordNet lemmas whose senses were reordered by tag count: " << wordnet.reorderedTerms
        << " of " << rows(main, "SELECT count(DISTINCT term) FROM terms").value(0) << "\n";
    out << "CC-CEDICT headwords whose readings were reordered by popularity: "
        << cedict.reorderedHeadwords << "\n";
    using Kind = CedictRendering::Kind;
    // The counters are indexed by the enumerator's numeric value, so the array in Cedict must have
    // a place for each Kind.
    const auto kept = [&](Kind kind) { return cedict.kept[size_t(kind)]; };
    out << "CC-CEDICT rows kept, by rendering: plain " << kept(Kind::plain) << ", as written "
        << kept(Kind::written) << ", long " << kept(Kind::long_) << ", figurative "
        << kept(Kind::figurative) << ", literal " << kept(Kind::literal) << "\n";
    out << "WordNet quoted texts dropped as broken examples (no letter, or a quotation mark used"
           " as an apostrophe): "
        << wordnet.brokenExamples << "\n";
    out << "build time: " << milliseconds / 1000.0 << " s\n";
}

// Exit code 2 marks a wrong command line; a build that fails returns 1 from main.
int usage() {
    QTextStream(stderr) << "usage: parvane-dictionary-builder --ecdict ecdict.csv --cedict "
                           "cedict.json --wordnet FOLDER [--frequency dict.txt] "
                           "[--meta KEY=VALUE]… --out FOLDER\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString ecdictPath, cedictPath, wordnetFolder, frequencyPath, outFolder;
    Meta meta;
    const QStringList args = app.arguments();
    // Options come in pairs: `i` stands on a name, the value is taken with ++i, and the loop steps
    // to the next name. A name at the end without a value shows the usage text.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& name = args[i];
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        // A path given twice keeps the last value, while --meta adds a pair each time. A --meta
        // value is split at its first "=", so "note=a=b" gives the key "note" and the value "a=b".
        if (name == "--ecdict")
            ecdictPath = value;
        else if (name == "--cedict")
            cedictPath = value;
        else if (name == "--wordnet")
            wordnetFolder = value;
        else if (name == "--frequency")
            frequencyPath = value;
        else if (name == "--out")
            outFolder = value;
        else if (name == "--meta" && value.contains('='))
            meta.append({value.section('=', 0, 0), value.section('=', 1)});
        else
            return usage();
    }
    // The frequency file alone may be left out; its empty path is passed on to readCedict.
    if (ecdictPath.isEmpty() || cedictPath.isEmpty() || wordnetFolder.isEmpty() ||
        outFolder.isEmpty())
        return usage();

    QElapsedTimer timer;
    timer.start();
    try {
        // All sources are read before anything is written, so a word list that cannot be read
        // leaves the existing databases as they were. The readers return their failure, and it is
        // thrown here to share one handler with the database errors.
        Ecdict ecdict;
        WordNet wordnet;
        Cedict cedict;
        if (auto failure = readEcdict(ecdictPath, ecdict))
            throw *failure;
        if (auto failure = readWordNet(wordnetFolder, wordnet))
            throw *failure;
        // Each English key's best frequency rank, for the order of CC-CEDICT's readings.
        QHash<QString, qint64> englishPopularity;
        for (const HeadwordRow& row : ecdict.headwords) {
            // A lower number means a more frequent word, so the smallest is kept. If "Apple" has
            // 5000 and "apple" 900 under one key, the key gets 900.
            auto found = englishPopularity.find(row.term);
            if (found == englishPopularity.end())
                englishPopularity.insert(row.term, row.popularity);
            else
                found.value() = std::min(found.value(), row.popularity);
        }
        if (auto failure = readCedict(cedictPath, frequencyPath, englishPopularity, cedict))
            throw *failure;
        QDir().mkpath(outFolder);
        // Each database is put in place on its own: if the second fails, the new first one is
        // already there. The report reads both and so comes last.
        writeMain(outFolder, ecdict, wordnet, meta);
        writeCedict(outFolder, cedict.rows, meta);
        writeReport(outFolder, ecdict, wordnet, cedict, timer.elapsed());
        QTextStream(stdout) << "dictionary: " << ecdict.headwords.size() << " headwords, "
                            << ecdict.glosses.size() << " Chinese glosses, "
                            << wordnet.senses.size() << " senses, " << cedict.rows.size()
                            << " CC-CEDICT rows in " << timer.elapsed() / 1000.0 << " s\n";
    } catch (const Failure& failure) {
        QTextStream(stderr) << "parvane-dictionary-builder: " << failure.message << "\n";
        return 1;
    }
    return 0;
}
