#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <memory>

namespace parvane {

/// The user's secret store (the Secret Service or KWallet through QtKeychain). An item is
/// named by a service and an account; its value is bytes. There is never a plain-file
/// fallback: when no secret service can be reached, reads find nothing and writes fail.
///
/// The operations are asynchronous and must be awaited on a thread with an event loop; a
/// slow or locked store (an unlock prompt) never blocks that thread.
class Secrets {
public:
    enum class Status {
        ok,
        notFound,    ///< no such item
        unavailable, ///< no secret service could be reached
        denied,      ///< the store or the user refused access
        failed,      ///< any other failure
    };

    struct ReadResult {
        Status status = Status::failed;
        QByteArray data; ///< the item's bytes when `status` is ok
    };

    virtual ~Secrets() = default;

    virtual QCoro::Task<ReadResult> read(QString service, QString account) = 0;
    /// Creates the item or replaces its value.
    virtual QCoro::Task<Status> write(QString service, QString account, QByteArray data) = 0;
    virtual QCoro::Task<Status> remove(QString service, QString account) = 0;

    /// The store in force: the system's unless a test installed another.
    static std::shared_ptr<Secrets> current();
    /// Installs a store for the whole process (tests only); nullptr restores the system's.
    static void install(std::shared_ptr<Secrets> secrets);
};

/// The system's secret store through QtKeychain. An operation that gets no answer within
/// `timeout` counts as unavailable, so a secret service that never answers cannot hold a
/// caller forever; the default leaves room for the user to answer an unlock prompt.
class SystemSecrets final : public Secrets {
public:
    explicit SystemSecrets(std::chrono::milliseconds timeout = std::chrono::seconds(60))
        : timeout_(timeout) {}

    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

private:
    std::chrono::milliseconds timeout_;
};

} // namespace parvane
