#pragma once

#include "dictionary/WordDatabase.h"
#include "platform/CancellationToken.h"

#include <QCoroTask>
#include <QString>

namespace parvane::DictionaryLookup {

/// The subject glossary as the dictionary asks it: the matching term of a query, or none.
std::optional<WordDatabase::GlossaryTerm> glossaryTerm(const QString& query);

/// Looks a query up off the main thread: the glossary first, then the main database at
/// `resource`, through `WordDatabase::lookup` on a pool thread with its own connections.
/// Cancelling `cancel` interrupts the running statement and ends the lookup with the cancelled
/// error; a caller that no longer wants the answer should still check its own state after the
/// await. Call from the main thread (or any thread with an event loop).
QCoro::Task<WordDatabase::LookupResult> search(QString query, std::optional<QString> resource,
                                               CancellationToken cancel);

/// The same with the installed main database (`WordDatabase::defaultResource`), resolved on
/// the pool thread.
QCoro::Task<WordDatabase::LookupResult> search(QString query, CancellationToken cancel);

} // namespace parvane::DictionaryLookup
