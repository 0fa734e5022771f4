/*
 * Answers secret reads, writes and removals from a hash in memory. Each operation counts its call,
 * lets `turn` delay it, and then either returns the preset failure or goes on to the hash. Failure
 * and hash are looked at after the delay, so changes made while a call is pending affect its
 * answer.
 */
#include "support/FakeSecrets.h"

#include <QCoroTimer>
#include <QTimer>

namespace parvane::support {

QCoro::Task<> FakeSecrets::turn() {
    if (!answerLater)
        co_return;
    // The zero timer fires only from the event loop, so the caller is suspended until that runs.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QCoro::Task<Secrets::ReadResult> FakeSecrets::read(QString service, QString account) {
    ++reads;
    co_await turn();
    if (readFailure)
        co_return ReadResult{*readFailure, {}};
    const auto it = items.constFind(Key(service, account));
    if (it == items.constEnd())
        co_return ReadResult{Status::notFound, {}};
    co_return ReadResult{Status::ok, it.value()};
}

QCoro::Task<Secrets::Status> FakeSecrets::write(QString service, QString account, QByteArray data) {
    ++writes;
    co_await turn();
    if (writeFailure)
        co_return *writeFailure;
    items.insert(Key(service, account), data);
    co_return Status::ok;
}

QCoro::Task<Secrets::Status> FakeSecrets::remove(QString service, QString account) {
    ++removes;
    co_await turn();
    if (removeFailure)
        co_return *removeFailure;
    co_return items.remove(Key(service, account)) > 0 ? Status::ok : Status::notFound;
}

FakeSecrets::Installed::Installed() : secrets(std::make_shared<FakeSecrets>()) {
    Secrets::install(secrets);
}

FakeSecrets::Installed::~Installed() {
    Secrets::install(nullptr);
}

} // namespace parvane::support
