/*
 * Runs dictionary lookups on the global thread pool and hands their results to coroutines. Both
 * search overloads go through start, which queues the work and returns a future; they differ only
 * in whether the database file is given or resolved by the worker. glossaryTerm is passed along as
 * a callback, so it runs as part of the lookup.
 */
#include "language/DictionaryLookup.h"

#include "language/NCEAGlossary.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <memory>

namespace parvane::DictionaryLookup {

std::optional<WordDatabase::GlossaryTerm> glossaryTerm(const QString& query) {
    const std::optional<NCEAGlossary::Term> term = NCEAGlossary::lookup(query);
    if (!term)
        return std::nullopt;
    return WordDatabase::GlossaryTerm{term->term, term->aliases, term->meaning, term->chinese,
                                      term->reference};
}

namespace {

// Lookups run ahead of other pooled work: someone is waiting for the answer.
constexpr int userInitiatedPriority = 1;

QFuture<WordDatabase::LookupResult>
start(QString query, bool useDefault, std::optional<QString> resource, CancellationToken cancel) {
    // Shared because the pool stores the task as a copyable std::function, while QPromise can only
    // be moved.
    auto promise = std::make_shared<QPromise<WordDatabase::LookupResult>>();
    QFuture<WordDatabase::LookupResult> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, query = std::move(query), useDefault, resource = std::move(resource),
         cancel = std::move(cancel)] {
            // The flag is separate from resource because an empty resource is a value of its own,
            // passed on to the lookup as it is.
            const std::optional<QString> file =
                useDefault ? WordDatabase::defaultResource() : resource;
            promise->addResult(WordDatabase::lookup(query, file, glossaryTerm, cancel));
            promise->finish();
        },
        userInitiatedPriority);
    return future;
}

} // namespace

QCoro::Task<WordDatabase::LookupResult> search(QString query, std::optional<QString> resource,
                                               CancellationToken cancel) {
    QFuture<WordDatabase::LookupResult> future =
        start(std::move(query), false, std::move(resource), std::move(cancel));
    co_await future;
    // The future has finished by now, so result does not block.
    co_return future.result();
}

QCoro::Task<WordDatabase::LookupResult> search(QString query, CancellationToken cancel) {
    QFuture<WordDatabase::LookupResult> future =
        start(std::move(query), true, std::nullopt, std::move(cancel));
    co_await future;
    co_return future.result();
}

} // namespace parvane::DictionaryLookup
