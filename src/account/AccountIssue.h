#pragma once

#include <QString>
#include <optional>

namespace parvane {

/// A failure that the service client or the session recognises itself: either a fixed
/// message, or an HTTP reply whose status is not 2xx. The text is chosen when it is described,
/// in the interface language of that moment.
class AccountIssue {
public:
    enum class Message {
        invalidResponse, ///< the reply was not an HTTP reply
        keyringAccess,   ///< the system keyring could not be reached or refused access
        keyringSave,     ///< the system keyring did not store the session
        signInAgain,     ///< a profile change without a session token
        signInFirst,     ///< a professional ticket without a session token
        invalidAddress,  ///< the service setting or a request path is not a usable address
    };

    static AccountIssue message(Message message) { return AccountIssue(message); }
    /// `detail` is the reply's text "detail", when it had one.
    static AccountIssue http(int status, std::optional<QString> detail = std::nullopt) {
        return AccountIssue(status, std::move(detail));
    }

    bool isHttp() const { return status_.has_value(); }
    /// The HTTP status of an `http` issue; none for a message.
    std::optional<int> status() const { return status_; }
    std::optional<Message> messageKind() const { return message_; }
    const std::optional<QString>& detail() const { return detail_; }

    QString description() const;

    bool operator==(const AccountIssue&) const = default;

private:
    explicit AccountIssue(Message message) : message_(message) {}
    AccountIssue(int status, std::optional<QString> detail)
        : status_(status), detail_(std::move(detail)) {}

    std::optional<Message> message_;
    std::optional<int> status_;
    std::optional<QString> detail_;
};

} // namespace parvane
