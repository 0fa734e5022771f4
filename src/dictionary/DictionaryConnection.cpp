/*
 * Runs SQL over one read-only SQLite connection and hands each row to a callback, turning SQLite
 * result codes into thrown `DictionaryFailure`s. A query goes from `prepare` through binding to
 * `stepThrough`, the one loop that both one-shot queries and the reusable `DictionaryStatement`
 * share. Cancellation reaches it two ways: a check before each step, and an optional progress
 * handler that breaks into a long step. Both look at the connection's own token. A
 * `DictionaryStatement` borrows its connection, so it must be destroyed first.
 */
#include "dictionary/DictionaryConnection.h"

#include "platform/DataFile.h"

#include <sqlite3.h>

namespace parvane {

namespace {

// A smaller period notices cancellation sooner but calls the handler more often.
constexpr int progressPeriod = 20000;

// A nonzero return makes SQLite abort the running step with an error, which `stepThrough` then
// reports as a cancellation.
int interruptWhenCancelled(void* context) {
    return static_cast<const CancellationToken*>(context)->isCancelled() ? 1 : 0;
}

[[noreturn]] void fail(DictionaryError::Kind kind) {
    throw DictionaryFailure{DictionaryError{kind}};
}

// The caller owns the returned statement and must finalize it. SQL holding no statement, such as
// an empty text, prepares with SQLITE_OK but a null pointer, hence the second test.
sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
        sqlite3_finalize(statement);
        fail(DictionaryError::Kind::corrupt);
    }
    return statement;
}

// Steps a bound statement to its end or until `read` returns false.
void stepThrough(sqlite3_stmt* statement, const DictionaryConnection& connection,
                 const std::function<bool(const DictionaryRow&)>& read) {
    // One row object serves the whole loop, because it only wraps the statement, whose columns
    // change with each step.
    const DictionaryRow row(statement);
    for (;;) {
        connection.checkCancelled();
        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            if (!read(row))
                return;
            continue;
        }
        if (result == SQLITE_DONE)
            return;
        // An interrupted step arrives here as an ordinary failure, so the token is asked first;
        // otherwise a cancelled lookup would be reported as an unreadable file.
        connection.checkCancelled();
        fail(DictionaryError::Kind::unreadable);
    }
}

} // namespace

QString DictionaryRow::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!bytes)
        return QString();
    // The length is asked after the text, since `sqlite3_column_text` may convert the value and so
    // change its byte count.
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
}

qint64 DictionaryRow::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QByteArrayView DictionaryRow::bytes(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    if (!data)
        return {};
    return QByteArrayView(data, sqlite3_column_bytes(statement_, column));
}

DictionaryConnection::DictionaryConnection(const QString& path, CancellationToken cancel,
                                           bool interruptible)
    : cancel_(std::move(cancel)) {
    // SQLite opens the file itself, and would wait on a pipe (or read a device without end):
    // only a regular file is handed to it.
    if (!DataFile::isRegularFile(path))
        fail(DictionaryError::Kind::unreadable);
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the destructor does not
        // run for a constructor that throws, so it is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        fail(DictionaryError::Kind::unreadable);
    }
    if (interruptible)
        sqlite3_progress_handler(db_, progressPeriod, interruptWhenCancelled, &cancel_);
    // One read transaction for the connection's life: its statements share one file lock and
    // the pages read so far, instead of locking and checking the file again for each statement
    // (a Chinese lookup runs thousands of small ones). It ends when the connection closes.
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
}

DictionaryConnection::~DictionaryConnection() {
    sqlite3_close(db_);
}

void DictionaryConnection::checkCancelled() const {
    if (cancel_.isCancelled())
        fail(DictionaryError::Kind::cancelled);
}

void DictionaryConnection::run(const char* sql, const QStringList& values,
                               const std::function<void(const DictionaryRow&)>& read) const {
    runWhile(sql, values, [&read](const DictionaryRow& row) {
        read(row);
        return true;
    });
}

void DictionaryConnection::runWhile(const char* sql, const QStringList& values,
                                    const std::function<bool(const DictionaryRow&)>& read) const {
    sqlite3_stmt* statement = prepare(db_, sql);
    // Owns the statement from before the first bind, so an exception from `read` or from a failed
    // step still finalizes it.
    struct Finalizer {
        sqlite3_stmt* statement;
        ~Finalizer() { sqlite3_finalize(statement); }
    } finalizer{statement};

    for (int i = 0; i < values.size(); ++i) {
        const QByteArray text = values[i].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because `text` dies at the end of each
        // pass. Parameters count from 1, so `values[0]` goes to ?1.
        sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    stepThrough(statement, *this, read);
}

DictionaryStatement::DictionaryStatement(const DictionaryConnection& connection, const char* sql)
    : connection_(connection), statement_(prepare(connection.db_, sql)) {}

DictionaryStatement::~DictionaryStatement() {
    sqlite3_finalize(statement_);
}

void DictionaryStatement::run(std::initializer_list<qint64> values,
                              const std::function<void(const DictionaryRow&)>& read) const {
    // Rewinds the statement even if the previous run ended by an exception, as SQLite refuses new
    // bindings on one still mid-run. A reset keeps old bindings: after a run with two values, a
    // run with one would still use the earlier ?2. `read` must not run this same statement again.
    sqlite3_reset(statement_);
    int index = 0;
    for (const qint64 value : values)
        sqlite3_bind_int64(statement_, ++index, value);
    stepThrough(statement_, connection_, [&read](const DictionaryRow& row) {
        read(row);
        return true;
    });
}

} // namespace parvane
