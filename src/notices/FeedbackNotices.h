#pragma once

#include "platform/Date.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace parvane {

/// The count of administrator replies to the signed-in user's feedback that the user has not
/// seen yet, kept current from the service. The main window refreshes it in its periodic loop
/// and on activation; the feedback page clears it when it opens. Polling is cheap: a refresh
/// within 10 s of the previous one does nothing.
///
/// One process-wide instance (`shared()`), living on the main thread; signing out does not
/// replace it. `unreadChanged` is emitted only when the number changes.
class FeedbackNotices : public QObject {
    Q_OBJECT
public:
    /// The one instance of the process, created on first use (on the main thread).
    static FeedbackNotices& shared();

    /// A separate counter (tests; the product uses `shared()`).
    explicit FeedbackNotices(QObject* parent = nullptr);
    ~FeedbackNotices() override;

    /// The last count the service gave, or 0 after a clear or a refresh without a token.
    qint64 unread() const { return unread_; }
    /// When the last refresh passed the 10 s gate; none before the first.
    std::optional<Date> lastCheck() const { return lastCheck_; }

    /// Asks the service for the count, at most once per 10 s (measured on the wall clock, so
    /// a clock set back waits until it again reaches 10 s past the last check). Without a
    /// token (none or empty) the count becomes 0. Failures leave the count as it was and are
    /// not reported. A reply is dropped when a later call brought another token (the account
    /// changed meanwhile) or when `clear` ran while it was on its way.
    QCoro::Task<> refresh(std::optional<QString> token);
    /// Sets the count to 0 at once and tells the service the replies were seen; the reply
    /// and any failure are ignored. No rate gate.
    QCoro::Task<> clear(std::optional<QString> token);

signals:
    void unreadChanged(qint64 unread);

private:
    void setUnread(qint64 unread);

    qint64 unread_ = 0;
    std::optional<Date> lastCheck_;
    QString latestToken_;           ///< the token of the newest call, "" for none
    unsigned long long clears_ = 0; ///< how many times `clear` has run
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace parvane
