#pragma once

#include "account/AccountIssue.h"
#include "platform/Result.h"

#include <QNetworkReply>
#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace parvane {

/// Everything a service call can fail with: an `AccountIssue`, a transport failure (no
/// connection, time-out, secure connection, cancellation), a 2xx reply that does not decode as
/// the expected record, or a request body that cannot be written as JSON. The text is chosen
/// when it is described.
class ServiceError {
public:
    enum class Kind {
        issue,      ///< see `issue()`
        connection, ///< the server could not be reached, or the connection broke
        timeout,    ///< no complete reply within the call's time-out
        secure,     ///< the secure connection could not be made
        cancelled,  ///< the caller cancelled the call: no outcome
        network,    ///< any other transport failure
        decoding,   ///< a 2xx reply that is not the expected JSON
        encoding,   ///< the request body could not be written as JSON
    };

    ServiceError(AccountIssue issue) : kind_(Kind::issue), issue_(std::move(issue)) {}
    static ServiceError of(Kind kind) { return ServiceError(kind); }
    /// The failure a transport error stands for; a cancelled transfer is `cancelled`, and a
    /// request that could not be sent again after its connection closed is `connection`.
    static ServiceError ofTransport(QNetworkReply::NetworkError error);

    Kind kind() const { return kind_; }
    const std::optional<AccountIssue>& issue() const { return issue_; }
    /// The HTTP status of a non-2xx reply; none for every other failure.
    std::optional<int> httpStatus() const { return issue_ ? issue_->status() : std::nullopt; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }

    QString description() const;

    bool operator==(const ServiceError&) const = default;

private:
    explicit ServiceError(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::optional<AccountIssue> issue_;
};

/// A service call's value or its failure (an `AccountIssue` converts to its failure).
template <typename T> using ServiceResult = Result<T, ServiceError>;

} // namespace parvane
