/*
 * Holds the text of a new feedback ticket while it is edited and files it with the service. The
 * setters cut or check their input and emit changed() only when the stored value differs. submit
 * copies the fields, awaits FeedbackCalls::create and ends in a failure text or in success; on
 * success it first hands the returned thread to the created callback. The fields are not emptied
 * on either path, so a failed attempt can be repeated with the same text.
 */
#include "notices/NewFeedbackModel.h"

#include "account/AccountSession.h"
#include "notices/FeedbackLimits.h"
#include "platform/UpdateConfig.h"
#include "workspace/InterfaceText.h"

#include <QPointer>
#include <QSysInfo>

namespace parvane {

const QStringList& NewFeedbackModel::categories() {
    static const QStringList codes{QStringLiteral("bug"), QStringLiteral("suggestion"),
                                   QStringLiteral("account"), QStringLiteral("other")};
    return codes;
}

QString NewFeedbackModel::categoryLabel(const QString& code) {
    if (code == u"bug")
        return A(QStringLiteral("问题反馈"), QStringLiteral("Problem"));
    if (code == u"suggestion")
        return A(QStringLiteral("功能建议"), QStringLiteral("Suggestion"));
    if (code == u"account")
        return A(QStringLiteral("账号与会员"), QStringLiteral("Account"));
    return A(QStringLiteral("其他"), QStringLiteral("Other"));
}

NewFeedbackModel::NewFeedbackModel(AccountSession& account,
                                   std::function<void(const FeedbackThread&)> created,
                                   QObject* parent)
    : QObject(parent), account_(account), created_(std::move(created)) {}

NewFeedbackModel::~NewFeedbackModel() = default;

void NewFeedbackModel::setTitle(const QString& title) {
    const QString cut = FeedbackLimits::truncated(title, FeedbackLimits::title);
    // The cut text is what gets compared, so typing past the limit changes nothing held and emits
    // nothing.
    if (cut == title_)
        return;
    title_ = cut;
    emit changed();
}

void NewFeedbackModel::setMessage(const QString& message) {
    const QString cut = FeedbackLimits::truncated(message, FeedbackLimits::message);
    if (cut == message_)
        return;
    message_ = cut;
    emit changed();
}

void NewFeedbackModel::setCategory(const QString& category) {
    // An unknown code leaves the current choice alone, so category_ holds one of the four codes at
    // all times.
    if (!categories().contains(category) || category == category_)
        return;
    category_ = category;
    emit changed();
}

void NewFeedbackModel::setAttachVersion(bool attach) {
    if (attach == attachVersion_)
        return;
    attachVersion_ = attach;
    emit changed();
}

QString NewFeedbackModel::counterText() const {
    // The 4000 is written out here and not taken from FeedbackLimits::message, so both must change
    // together.
    return L("{0}/4000", FeedbackLimits::length(message_));
}

bool NewFeedbackModel::canSubmit() const {
    return !busy_ && FeedbackLimits::hasContent(title_) && FeedbackLimits::hasContent(message_);
}

QString NewFeedbackModel::applicationVersion() {
    return UpdateConfig::current().currentVersion;
}

QString NewFeedbackModel::systemVersion() {
    // The distribution's own name and release, then the kernel it runs on.
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() +
           QLatin1Char(' ') + QSysInfo::kernelVersion() + QLatin1Char(')');
}

QCoro::Task<> NewFeedbackModel::submit() {
    const std::optional<QString> token = account_.token();
    if (!token || busy_)
        co_return;
    QPointer<NewFeedbackModel> self(this);
    // Set before the wait, so a second submit meanwhile returns at the check above.
    busy_ = true;
    emit changed();
    const QString sent = *token;
    // The setters still work during the wait, so the request is built from copies taken here.
    const QString title = title_;
    const QString message = message_;
    const QString category = category_;
    const QString appVersion = attachVersion_ ? applicationVersion() : QString();
    const QString osVersion = attachVersion_ ? systemVersion() : QString();
    ServiceResult<FeedbackThread> reply =
        co_await FeedbackCalls::create(sent, title, message, category, appVersion, osVersion);
    if (!self)
        co_return;
    // Released before the outcome is sorted out, so each path below leaves the model ready for
    // another attempt.
    busy_ = false;
    if (!reply) {
        failure_ = reply.error().description();
        emit changed();
        co_return;
    }
    const std::optional<QString>& now = account_.token();
    if (!now || *now != sent) {
        // The ticket belongs to the session that sent it; this window no longer shows that
        // account, so the text stays for the user to check.
        failure_ =
            A(QStringLiteral("反馈可能已经发送，但登录状态已经改变。请用原账号登录后在反馈列表中"
                             "查看，再决定是否重新提交。"),
              QStringLiteral("Your feedback may have been sent, but the sign-in changed "
                             "meanwhile. Sign in with that account and check the feedback "
                             "list before sending it again."));
        emit changed();
        co_return;
    }
    // Calling an empty std::function would throw, so a model without a callback skips this step.
    if (created_)
        created_(reply.value());
    // The callback may close the sheet and destroy this model, so self is tested again before
    // members are touched.
    if (!self)
        co_return;
    success_ = true;
    emit changed();
}

} // namespace parvane
