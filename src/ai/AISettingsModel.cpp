/*
 * Runs the one-shot availability check behind the settings card. Each check cancels the previous
 * one, shows the unknown state, then lets a detached coroutine await the reply and write the
 * result back. The coroutine applies it only while the model exists and its own token is
 * uncancelled.
 */
#include "ai/AISettingsModel.h"

#include "ai/AIClient.h"
#include "platform/DetachedTask.h"
#include "workspace/InterfaceText.h"

#include <QPointer>

namespace parvane {

AISettingsModel::~AISettingsModel() {
    cancel();
}

QString AISettingsModel::statusText() const {
    if (!available_)
        return L("检查中…");
    return *available_ ? L("可用") : L("暂不可用");
}

void AISettingsModel::check() {
    // Each appearance starts afresh from "checking".
    cancel();
    available_.reset();
    note_.clear();
    emit changed();
    CancellationSource source;
    const CancellationToken token = source.token();
    work_ = source;
    // Everything is passed as a parameter because the coroutine frame keeps parameters, while
    // captures would die with this temporary lambda.
    [](QPointer<AISettingsModel> self, CancellationToken cancel) -> DetachedTask {
        AIResult<AIStatus> status = co_await AIClient::status(cancel);
        // After a cancel, work_ may already belong to a newer check, so a late answer must leave
        // before the reset below.
        if (!self || cancel.isCancelled())
            co_return;
        self->work_.reset();
        if (status.ok()) {
            self->available_ = status->available;
            if (!status->available)
                self->note_ = A(QStringLiteral("管理员尚未配置可用的 AI 服务。"),
                                QStringLiteral("No AI service is configured yet."));
        } else if (status.error().kind() == AIError::Kind::notSignedIn) {
            self->available_ = false; // no token: the note stays as it is
        } else {
            self->available_ = false;
            self->note_ = status.error().description();
        }
        emit self->changed();
    }(QPointer<AISettingsModel>(this), token);
}

void AISettingsModel::cancel() {
    if (work_) {
        work_->cancel();
        work_.reset();
    }
}

} // namespace parvane
