#pragma once

#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "engine/CaptionModel.h"
#include "engine/SessionRequest.h"
#include "notices/FeedbackNotices.h"
#include "notices/ReleaseNotices.h"
#include "platform/Clock.h"
#include "support/ServiceSimFixture.h"

#include <QCoroTask>
#include <QSize>
#include <memory>

namespace parvane::support {

/// Restores `account` from the token in the keyring (see `ServiceSimFixture::storeToken`);
/// whether someone is signed in then.
inline bool restoreSignedIn(AccountSession& account) {
    awaitTask(account.restore());
    return account.user().has_value();
}

/// Makes `view` the main window of `account`, observing the test's own notice objects (so the
/// process-wide ones stay untouched), and shows it at `size`.
inline void showMainWindow(std::unique_ptr<ContentView>& view, AccountSession& account,
                           ReleaseNotices& release, FeedbackNotices& feedback,
                           QSize size = QSize(1040, 720)) {
    view = std::make_unique<ContentView>(account, nullptr, ContentNotices{&release, &feedback});
    view->resize(size);
    view->show();
}

/// Keeps `model` busy with a professional start, English to Chinese from the microphone alone
/// and keeping no lesson, whose ticket takes `seconds` of the current clock and then fails to
/// connect.
inline QCoro::Task<> startFailingProfessional(CaptionModel& model, double seconds) {
    CaptureOptions options;
    options.microphone = true;
    options.system = false;
    SessionRequest request;
    request.source = QStringLiteral("en");
    request.target = QStringLiteral("zh");
    request.label = QStringLiteral("英语 → 中文");
    request.keepHistory = false;
    request.capture = options;
    return model.runProfessional(
        request, [seconds](CancellationToken) -> QCoro::Task<ServiceResult<QString>> {
            co_await sleepSeconds(seconds);
            co_return ServiceError::of(ServiceError::Kind::connection);
        });
}

} // namespace parvane::support
