/*
 * Keeps the feedback page's ticket list, selected conversation and reply text in step with the
 * service. The start, select, refresh, loadMore and sendReply calls launch detached coroutines
 * that await loadList, loadThread or send, which store a good answer and emit changed(). Those
 * three copy the token before waiting and compare it afterwards through tokenStill, after a
 * QPointer check, since the model can be destroyed meanwhile. start and stop share run_, which
 * tells a page loop whether it is still current.
 */
#include "notices/FeedbackPageModel.h"

#include "account/AccountSession.h"
#include "notices/FeedbackLimits.h"
#include "notices/FeedbackNotices.h"
#include "platform/Clock.h"
#include "platform/DetachedTask.h"

#include <QSet>
#include <chrono>

namespace parvane {
namespace {

constexpr std::chrono::seconds reloadInterval{15};

} // namespace

FeedbackPageModel::FeedbackPageModel(AccountSession& account, FeedbackNotices* notices,
                                     QObject* parent)
    : QObject(parent), account_(account), notices_(notices ? notices : &FeedbackNotices::shared()) {
}

FeedbackPageModel::~FeedbackPageModel() = default;

std::optional<FeedbackThread> FeedbackPageModel::shownThread() const {
    // detail_ can lag behind selected_: after select("B") it still holds ticket A's thread, so
    // nothing is shown until B's arrives.
    if (detail_ && selected_ && detail_->ticket.id == *selected_)
        return detail_;
    return std::nullopt;
}

void FeedbackPageModel::setReply(const QString& text) {
    const QString cut = FeedbackLimits::truncated(text, FeedbackLimits::reply);
    if (cut == reply_)
        return;
    reply_ = cut;
    emit changed();
}

bool FeedbackPageModel::canSend() const {
    return !busy_ && FeedbackLimits::hasContent(reply_);
}

void FeedbackPageModel::setCreating(bool creating) {
    if (creating_ == creating)
        return;
    creating_ = creating;
    emit changed();
}

void FeedbackPageModel::setFailure(const QString& failure) {
    if (failure_ == failure)
        return;
    failure_ = failure;
    emit changed();
}

bool FeedbackPageModel::tokenStill(const QString& sent) const {
    const std::optional<QString>& now = account_.token();
    return now && *now == sent;
}

void FeedbackPageModel::start() {
    if (running_)
        return;
    running_ = true;
    const unsigned long long run = ++run_;
    // The lambda takes its values as parameters, not captures: a coroutine copies parameters into
    // its frame, while captures live in the temporary lambda, which is gone once this statement
    // ends.
    [](QPointer<FeedbackPageModel> self, unsigned long long run) -> DetachedTask {
        if (QPointer<FeedbackNotices> counter = self->notices_) {
            const std::optional<QString> token = self->account_.token();
            co_await counter->clear(token);
            if (!self || self->run_ != run)
                co_return;
        }
        co_await self->reloadWithThread();
        while (self && self->run_ == run) {
            const Clock::Duration wait = reloadInterval;
            const std::shared_ptr<Clock> clock = Clock::current();
            co_await clock->sleep(wait);
            if (!self || self->run_ != run)
                co_return;
            co_await self->reloadWithThread();
        }
    }(this, run);
}

void FeedbackPageModel::stop() {
    if (!running_)
        return;
    running_ = false;
    // A sleeping loop is not cancelled but outdated. Start gives run 1, stop makes it 2 and a
    // restart 3, so the first loop wakes, finds 1 != 3 and ends; running_ alone would be true
    // again and leave two loops.
    ++run_;
}

QCoro::Task<> FeedbackPageModel::reloadWithThread() {
    QPointer<FeedbackPageModel> self(this);
    // The list goes first because a successful list load empties failure_; the other way round it
    // would wipe an error just set by loadThread.
    co_await loadList(false);
    if (!self || !selected_)
        co_return;
    const QString id = *selected_;
    co_await loadThread(id);
}

void FeedbackPageModel::select(const QString& ticketId) {
    selected_ = ticketId;
    reply_.clear();
    failure_.clear();
    emit changed();
    [](QPointer<FeedbackPageModel> self, QString id) -> DetachedTask {
        co_await self->loadThread(id);
    }(this, ticketId);
}

void FeedbackPageModel::refresh() {
    [](QPointer<FeedbackPageModel> self) -> DetachedTask {
        co_await self->reloadWithThread();
    }(this);
}

void FeedbackPageModel::loadMore() {
    [](QPointer<FeedbackPageModel> self) -> DetachedTask { co_await self->loadList(true); }(this);
}

void FeedbackPageModel::sendReply() {
    [](QPointer<FeedbackPageModel> self) -> DetachedTask { co_await self->send(); }(this);
}

QCoro::Task<> FeedbackPageModel::loadList(bool more) {
    const std::optional<QString> token = account_.token();
    if (!token)
        co_return;
    QPointer<FeedbackPageModel> self(this);
    const QString sent = *token;
    const qint64 offset = more ? qint64(tickets_.size()) : 0;
    ServiceResult<FeedbackList> reply = co_await FeedbackCalls::tickets(sent, offset);
    if (!self || !tokenStill(sent))
        co_return;
    if (!reply) {
        setFailure(reply.error().description());
        co_return;
    }
    // Pages can overlap, for instance when two Load more clicks both ask from offset 20, so ids
    // already held are skipped. The set also grows inside the loop, which drops repeats within one
    // page.
    if (more) {
        QSet<QString> held;
        for (const FeedbackTicket& ticket : tickets_)
            held.insert(ticket.id);
        for (const FeedbackTicket& ticket : reply->tickets)
            if (!held.contains(ticket.id)) {
                held.insert(ticket.id);
                tickets_.append(ticket);
            }
    } else {
        tickets_ = reply->tickets;
    }
    total_ = reply->total;
    failure_.clear();
    emit changed();
}

QCoro::Task<> FeedbackPageModel::loadThread(QString ticketId) {
    const std::optional<QString> token = account_.token();
    if (!token)
        co_return;
    QPointer<FeedbackPageModel> self(this);
    const QString sent = *token;
    ServiceResult<FeedbackThread> reply = co_await FeedbackCalls::thread(sent, ticketId);
    if (!self || !tokenStill(sent))
        co_return;
    if (!reply) {
        setFailure(reply.error().description());
        co_return;
    }
    // The user may have picked another ticket during the wait; storing this thread would replace
    // the conversation now on show.
    if (!selected_ || *selected_ != ticketId)
        co_return;
    detail_ = reply.value();
    emit changed();
}

QCoro::Task<> FeedbackPageModel::send() {
    const std::optional<QString> token = account_.token();
    if (!token || !selected_ || busy_)
        co_return;
    QPointer<FeedbackPageModel> self(this);
    const QString sent = *token;
    const QString id = *selected_;
    const QString text = reply_;
    busy_ = true;
    emit changed();
    ServiceResult<FeedbackThread> reply = co_await FeedbackCalls::reply(sent, id, text);
    if (!self)
        co_return;
    if (!reply) {
        // An error for a session that has since ended is not this account's to see.
        if (tokenStill(sent))
            failure_ = reply.error().description();
        busy_ = false;
        emit changed();
        co_return;
    }
    // After a switch of ticket the box may hold text meant for the new one, so reply_ and detail_
    // stay as they are and only busy_ is released.
    if (!tokenStill(sent) || !selected_ || *selected_ != id) {
        busy_ = false;
        emit changed();
        co_return;
    }
    detail_ = reply.value();
    reply_.clear();
    failure_.clear();
    emit changed();
    // busy_ stays set through this reload, so a second send is refused until it ends. loadList may
    // return early on an error or a changed token, and busy_ is released all the same.
    co_await loadList(false);
    if (!self)
        co_return;
    busy_ = false;
    emit changed();
}

void FeedbackPageModel::ticketCreated(const FeedbackThread& thread) {
    selected_ = thread.ticket.id;
    detail_ = thread;
    tickets_.prepend(thread.ticket);
    // Raising total_ with the list keeps hasMore and the paging offset in step: 20 of 45 becomes
    // 21 of 46.
    total_ += 1;
    emit changed();
}

} // namespace parvane
