#pragma once

#include "account/ServiceError.h"
#include "platform/Result.h"

#include <QString>
#include <optional>

namespace parvane {

/// A failure of the AI client. Its text is chosen when it is described, in the interface
/// language of that moment; a cancelled call describes itself as nothing, as it is never shown.
class AIError {
public:
    enum class Kind {
        message,         ///< the failure already has its user text (service error, limits)
        notSignedIn,     ///< no session token is stored
        tooMany,         ///< the follow-up stream was refused with HTTP 429
        invalidResponse, ///< no usable result: not HTTP, no final event, empty or bad content
        service,         ///< the transport failed (no connection, time-out, address setting)
        cancelled,       ///< the caller cancelled the call: no outcome, nothing to show
    };

    static AIError message(QString text) { return AIError(Kind::message, std::move(text)); }
    static AIError notSignedIn() { return AIError(Kind::notSignedIn); }
    static AIError tooMany() { return AIError(Kind::tooMany); }
    static AIError invalidResponse() { return AIError(Kind::invalidResponse); }
    static AIError cancelled() { return AIError(Kind::cancelled); }
    /// A transport failure as the service client reports it; its cancellation is `cancelled`.
    static AIError service(ServiceError error);

    Kind kind() const { return kind_; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }
    /// The text of a `message`.
    const QString& text() const { return text_; }
    const std::optional<ServiceError>& serviceError() const { return service_; }

    QString description() const;

    bool operator==(const AIError&) const = default;

private:
    explicit AIError(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    QString text_;
    std::optional<ServiceError> service_;
};

template <typename T> using AIResult = Result<T, AIError>;

} // namespace parvane
