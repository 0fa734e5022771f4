#pragma once

#include "platform/Secrets.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

namespace parvane::support {

/// An in-memory secret store. Each operation may be made to fail with a chosen status, and
/// counts its calls; by default every operation first gives the event loop a turn, as a real
/// keyring answers later.
class FakeSecrets final : public Secrets {
public:
    using Key = QPair<QString, QString>; ///< service, account

    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

    QHash<Key, QByteArray> items;
    std::optional<Status> readFailure;
    std::optional<Status> writeFailure;
    std::optional<Status> removeFailure;
    bool answerLater = true;
    int reads = 0;
    int writes = 0;
    int removes = 0;

    /// Installs a fresh fake for the process; the system's store returns when it ends.
    struct Installed {
        std::shared_ptr<FakeSecrets> secrets;
        Installed();
        ~Installed();
        FakeSecrets* operator->() const { return secrets.get(); }
    };

private:
    QCoro::Task<> turn();
};

} // namespace parvane::support
