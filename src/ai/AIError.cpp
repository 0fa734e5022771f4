/*
 * Folds service failures into `AIError` and gives each kind its user text, with an empty string
 * for a cancelled call.
 */
#include "ai/AIError.h"

#include "workspace/InterfaceText.h"

namespace parvane {

AIError AIError::service(ServiceError error) {
    // Without this, a cancelled transport would be of kind `service`, `isCancelled()` would be
    // false and callers would show it.
    if (error.isCancelled())
        return cancelled();
    AIError failure(Kind::service);
    failure.service_ = std::move(error);
    return failure;
}

QString AIError::description() const {
    switch (kind_) {
    case Kind::message:
        return text_;
    case Kind::notSignedIn:
        return L("请先登录后再使用 AI 摘要。");
    case Kind::tooMany:
        return L("AI 请求过多，请稍后再试。");
    case Kind::invalidResponse:
        return L("AI 没有返回完整的回答，请重试。");
    case Kind::service:
        return service_ ? service_->description() : QString();
    case Kind::cancelled:
        return QString();
    }
    return QString();
}

} // namespace parvane
