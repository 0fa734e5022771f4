/*
 * Turns an issue into the text shown to the user. A stored HTTP status decides first, with the
 * reply's own detail preferred over the general text. Without a status, the fixed message picks
 * the text.
 */
#include "account/AccountIssue.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString AccountIssue::description() const {
    if (status_) {
        // Tested before the detail, so a 429 shows this text even when the reply brought its own.
        if (*status_ == 429)
            return A(QStringLiteral("操作太频繁，请稍后重试。"),
                     QStringLiteral("Too many attempts. Please try again later."));
        // An empty detail says nothing, so the status's own text is shown instead.
        if (detail_ && !detail_->isEmpty())
            return LL(*detail_);
        return A(QStringLiteral("请求未完成，请检查输入或稍后重试。"),
                 QStringLiteral("Request failed. Check your input or try again."));
    }
    // The factories set either a status or a message, so the fallback only covers an empty
    // optional.
    switch (message_.value_or(Message::invalidResponse)) {
    case Message::invalidResponse:
        return A(QStringLiteral("服务器响应无效。"), QStringLiteral("Invalid server response."));
    case Message::keyringAccess:
        return A(QStringLiteral("无法访问系统密钥环中的登录状态。"),
                 QStringLiteral("Could not access the session in the system keyring."));
    case Message::keyringSave:
        return A(QStringLiteral("无法安全保存登录状态。"),
                 QStringLiteral("Could not save the session in the system keyring."));
    case Message::signInAgain:
        return A(QStringLiteral("请重新登录。"), QStringLiteral("Please sign in again."));
    case Message::signInFirst:
        return A(QStringLiteral("请先登录。"), QStringLiteral("Sign in first."));
    case Message::invalidAddress:
        return A(QStringLiteral("服务地址无效。"),
                 QStringLiteral("The service address is not valid."));
    }
    // Every enumerator returns above; having no default lets a compiler warn when a new one lacks
    // its text.
    return {};
}

} // namespace parvane
