#pragma once

#include "notices/FeedbackRecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace parvane {

class AccountSession;
class FeedbackNotices;

/// The state and rules of the feedback page: the signed-in user's tickets with paging, the
/// conversation of the selected ticket and the reply box. While started, it clears the
/// unread-reply count once and then reloads the first page of tickets and the open
/// conversation every 15 s.
///
/// Every reply is checked when it arrives: a list, a conversation or an error that arrives
/// after the session's token changed (signed out, or another account) is dropped, and a
/// conversation is shown only while its ticket is still the selected one. Loads may overlap
/// and the last reply to arrive wins; only sending is serialised, by `busy`.
///
/// Main thread only. The loop and the operations' tasks check after each wait that the model
/// still exists; the 15 s wait sleeps on the current Clock.
class FeedbackPageModel : public QObject {
    Q_OBJECT
public:
    /// `notices` is the unread counter to clear (the process-wide one when null).
    explicit FeedbackPageModel(AccountSession& account, FeedbackNotices* notices = nullptr,
                               QObject* parent = nullptr);
    ~FeedbackPageModel() override;

    AccountSession& account() const { return account_; }

    /// The loaded tickets: the service's pages in its order, a newly filed ticket first.
    const QList<FeedbackTicket>& tickets() const { return tickets_; }
    /// The service's count of all the user's tickets (plus one per ticket filed since).
    qint64 total() const { return total_; }
    /// Whether the list offers "Load more".
    bool hasMore() const { return tickets_.size() < total_; }
    const std::optional<QString>& selected() const { return selected_; }
    /// The conversation last loaded or returned, whichever ticket it belongs to.
    const std::optional<FeedbackThread>& detail() const { return detail_; }
    /// The conversation to show: `detail` while it belongs to the selected ticket.
    std::optional<FeedbackThread> shownThread() const;
    const QString& reply() const { return reply_; }
    /// Replaces the reply text, cut to its first 4000 code points.
    void setReply(const QString& text);
    /// A reply is being sent (until its list reload has finished).
    bool busy() const { return busy_; }
    /// Whether Send is available: not busy and the reply holds more than white space.
    bool canSend() const;
    /// The last error text; shown while not empty.
    const QString& failure() const { return failure_; }
    /// The new-feedback sheet is wanted.
    bool creating() const { return creating_; }
    void setCreating(bool creating);

    /// Starts the page task: clear the unread count, load the first page and the selected
    /// conversation, then reload both every 15 s until `stop` or the model's end.
    void start();
    void stop();
    bool running() const { return running_; }

    /// A click on a row: selects the ticket, empties the reply and the failure, and loads
    /// the conversation.
    void select(const QString& ticketId);
    /// The Refresh button: the first page, then the selected conversation.
    void refresh();
    /// The Load more button: the page after the tickets held.
    void loadMore();
    /// The Send button.
    void sendReply();
    /// The new-feedback sheet filed a ticket: it is put first, selected and shown.
    void ticketCreated(const FeedbackThread& thread);

    /// The three operations, awaited by the ones above; each reports through `failure`.
    QCoro::Task<> loadList(bool more);
    QCoro::Task<> loadThread(QString ticketId);
    QCoro::Task<> send();

signals:
    /// Any of the state above changed.
    void changed();

private:
    QCoro::Task<> reloadWithThread();
    bool tokenStill(const QString& sent) const;
    void setFailure(const QString& failure);

    AccountSession& account_;
    QPointer<FeedbackNotices> notices_;
    QList<FeedbackTicket> tickets_;
    qint64 total_ = 0;
    std::optional<QString> selected_;
    std::optional<FeedbackThread> detail_;
    QString reply_;
    bool busy_ = false;
    QString failure_;
    bool creating_ = false;
    bool running_ = false;
    unsigned long long run_ = 0; ///< the page task's run; a stopped run ends at its next wake
};

} // namespace parvane
