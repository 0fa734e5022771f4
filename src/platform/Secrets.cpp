#include "platform/Secrets.h"

#include "platform/Installed.h"

#include <QCoroSignal>
#include <QPointer>
#include <mutex>
#include <optional>
#include <qt6keychain/keychain.h>

namespace parvane {
namespace {

Secrets::Status statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return Secrets::Status::ok;
    case QKeychain::EntryNotFound:
        return Secrets::Status::notFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return Secrets::Status::denied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return Secrets::Status::unavailable;
    case QKeychain::CouldNotDeleteEntry:
    case QKeychain::OtherError:
        return Secrets::Status::failed;
    }
    return Secrets::Status::failed;
}

// Runs a prepared job and waits for it; none when it has not finished in time. A job that
// times out is left to delete itself whenever it does finish; a finished job is deleted by the
// caller's `JobHandle`.
QCoro::Task<std::optional<QKeychain::Error>> run(QKeychain::Job* job,
                                                 std::chrono::milliseconds timeout) {
    QPointer<QKeychain::Job> guard(job);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, timeout);
    if (!guard)
        co_return QKeychain::OtherError;
    if (!finished) {
        guard->setAutoDelete(true);
        co_return std::nullopt;
    }
    co_return guard->error();
}

// Owns a job until it has finished; a job still running is handed to its own auto-deletion.
struct JobHandle {
    QPointer<QKeychain::Job> job;
    ~JobHandle() {
        if (job && !job->autoDelete())
            job->deleteLater();
    }
};

Secrets::Status statusOf(const std::optional<QKeychain::Error>& error) {
    return error ? statusOf(*error) : Secrets::Status::unavailable;
}

} // namespace

namespace {
Installed<Secrets>& installedSecrets() {
    static Installed<Secrets> secrets([] { return std::make_shared<SystemSecrets>(); });
    return secrets;
}
} // namespace

std::shared_ptr<Secrets> Secrets::current() {
    return installedSecrets().get();
}

void Secrets::install(std::shared_ptr<Secrets> secrets) {
    installedSecrets().install(std::move(secrets));
}

QCoro::Task<Secrets::ReadResult> SystemSecrets::read(QString service, QString account) {
    auto* job = new QKeychain::ReadPasswordJob(service);
    JobHandle handle{job};
    job->setKey(account);
    const Status status = statusOf(co_await run(job, timeout_));
    ReadResult result{status, {}};
    if (status == Status::ok && handle.job)
        result.data = job->binaryData();
    co_return result;
}

QCoro::Task<Secrets::Status> SystemSecrets::write(QString service, QString account,
                                                  QByteArray data) {
    auto* job = new QKeychain::WritePasswordJob(service);
    JobHandle handle{job};
    job->setKey(account);
    job->setBinaryData(data);
    co_return statusOf(co_await run(job, timeout_));
}

QCoro::Task<Secrets::Status> SystemSecrets::remove(QString service, QString account) {
    auto* job = new QKeychain::DeletePasswordJob(service);
    JobHandle handle{job};
    job->setKey(account);
    co_return statusOf(co_await run(job, timeout_));
}

} // namespace parvane
