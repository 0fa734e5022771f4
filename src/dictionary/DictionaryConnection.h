#pragma once

#include "dictionary/DictionaryError.h"
#include "platform/CancellationToken.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct sqlite3;
struct sqlite3_stmt;

namespace parvane {

/// Thrown inside one lookup to end it; the lookup frame turns it into its result and never
/// lets it out.
struct DictionaryFailure {
    DictionaryError error;
};

/// One row of a statement, read by column number. Text reads as UTF-8, NULL as "".
class DictionaryRow {
public:
    explicit DictionaryRow(sqlite3_stmt* statement) : statement_(statement) {}
    QString text(int column) const;
    qint64 integer(int column) const;
    /// The stored bytes of a text or blob (empty for NULL); valid until the next step.
    QByteArrayView bytes(int column) const;

private:
    sqlite3_stmt* statement_;
};

/// One read-only connection to a dictionary database, closed when the object goes. Used by
/// one lookup on one thread only.
class DictionaryConnection {
public:
    /// Opens the file read-only (no create, no URI); throws the unreadable error on failure.
    /// With `interruptible`, a progress handler interrupts a running statement every 20,000
    /// instructions once `cancel` is cancelled.
    DictionaryConnection(const QString& path, CancellationToken cancel, bool interruptible);
    ~DictionaryConnection();
    DictionaryConnection(const DictionaryConnection&) = delete;
    DictionaryConnection& operator=(const DictionaryConnection&) = delete;

    /// Runs one statement with `values` bound as text to ?1, ?2, …, calling `read` on each row.
    /// Throws the corrupt error when the text does not prepare, the cancelled error when
    /// cancelled (before a step, or a step failing after the cancellation), and the unreadable
    /// error when a step fails otherwise. The statement is finalized on every path.
    void run(const char* sql, const QStringList& values,
             const std::function<void(const DictionaryRow&)>& read) const;
    /// The same, stopping at the first row for which `read` returns false.
    void runWhile(const char* sql, const QStringList& values,
                  const std::function<bool(const DictionaryRow&)>& read) const;

    template <typename T>
    QList<T> rows(const char* sql, const QStringList& values,
                  const std::function<T(const DictionaryRow&)>& read) const {
        QList<T> result;
        run(sql, values, [&](const DictionaryRow& row) { result.append(read(row)); });
        return result;
    }

    const CancellationToken& cancel() const { return cancel_; }
    /// Throws the cancelled error when the lookup has been cancelled.
    void checkCancelled() const;

private:
    friend class DictionaryStatement;
    sqlite3* db_ = nullptr;
    CancellationToken cancel_;
};

/// One statement prepared once on a connection and run many times with integers bound to ?1,
/// ?2, …; for lookups that read many single rows. Errors as DictionaryConnection::run.
class DictionaryStatement {
public:
    DictionaryStatement(const DictionaryConnection& connection, const char* sql);
    ~DictionaryStatement();
    DictionaryStatement(const DictionaryStatement&) = delete;
    DictionaryStatement& operator=(const DictionaryStatement&) = delete;

    void run(std::initializer_list<qint64> values,
             const std::function<void(const DictionaryRow&)>& read) const;

private:
    const DictionaryConnection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace parvane
