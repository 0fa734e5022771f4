#include "notices/FeedbackNotices.h"

#include "notices/FeedbackRecords.h"
#include "platform/Clock.h"

namespace parvane {

FeedbackNotices& FeedbackNotices::shared() {
    // Kept for the life of the process; never destroyed, so late replies always find it.
    static FeedbackNotices* const instance = new FeedbackNotices;
    return *instance;
}

FeedbackNotices::FeedbackNotices(QObject* parent) : QObject(parent) {}

FeedbackNotices::~FeedbackNotices() {
    *alive_ = false;
}

void FeedbackNotices::setUnread(qint64 unread) {
    if (unread_ == unread)
        return;
    unread_ = unread;
    emit unreadChanged(unread_);
}

QCoro::Task<> FeedbackNotices::refresh(std::optional<QString> token) {
    latestToken_ = token.value_or(QString());
    const Date now = Clock::current()->now();
    if (lastCheck_ && now.secondsSince(*lastCheck_) < 10)
        co_return;
    // Set before the request is sent, so refreshes overlapping this one send nothing.
    lastCheck_ = now;
    if (!token || token->isEmpty()) {
        setUnread(0);
        co_return;
    }
    const std::shared_ptr<bool> alive = alive_;
    const QString sent = *token;
    const unsigned long long clears = clears_;
    ServiceResult<std::optional<FeedbackUnread>> reply = co_await FeedbackCalls::unread(sent);
    if (!*alive || !reply || !reply.value())
        co_return;
    // A count counts only for the account that is asking now, and only if the replies have
    // not been marked seen since it was asked for.
    if (latestToken_ != sent || clears_ != clears)
        co_return;
    setUnread(reply.value()->count);
}

QCoro::Task<> FeedbackNotices::clear(std::optional<QString> token) {
    latestToken_ = token.value_or(QString());
    ++clears_;
    setUnread(0);
    if (!token || token->isEmpty())
        co_return;
    co_await FeedbackCalls::seen(*token);
}

} // namespace parvane
