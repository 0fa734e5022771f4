/*
 * Reads, stores and deletes the session token through Secrets. The three operations take the
 * item's name from query(), so they address the same item.
 */
#include "account/AccountToken.h"

#include "platform/Secrets.h"

#include <QStringDecoder>

namespace parvane::AccountToken {

Query query() {
    return Query{QStringLiteral("com.parvane.account.session"), QStringLiteral("current")};
}

QCoro::Task<std::optional<QString>> read() {
    const Query item = query();
    // The coroutine holds its own shared pointer, so the store stays alive while the read is
    // suspended.
    const std::shared_ptr<Secrets> secrets = Secrets::current();
    const Secrets::ReadResult result = co_await secrets->read(item.service, item.account);
    if (result.status != Secrets::Status::ok)
        co_return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(result.data);
    // Decoding replaces malformed bytes instead of stopping, so the error flag must be checked
    // before the text is used as a token.
    if (decoder.hasError())
        co_return std::nullopt;
    co_return text;
}

QCoro::Task<std::optional<AccountIssue>> save(QString token) {
    const Query item = query();
    const std::shared_ptr<Secrets> secrets = Secrets::current();
    const QByteArray secret = token.toUtf8();
    const Secrets::Status status = co_await secrets->write(item.service, item.account, secret);
    switch (status) {
    case Secrets::Status::ok:
        co_return std::nullopt;
    case Secrets::Status::unavailable:
    case Secrets::Status::denied:
        co_return AccountIssue::message(AccountIssue::Message::keyringAccess);
    // These two share the general save message; only an unreachable or refusing keyring gets the
    // access message.
    case Secrets::Status::notFound:
    case Secrets::Status::failed:
        break;
    }
    co_return AccountIssue::message(AccountIssue::Message::keyringSave);
}

QCoro::Task<> remove() {
    const Query item = query();
    const std::shared_ptr<Secrets> secrets = Secrets::current();
    // The status is dropped, so a caller cannot tell whether anything was deleted.
    co_await secrets->remove(item.service, item.account);
}

} // namespace parvane::AccountToken
