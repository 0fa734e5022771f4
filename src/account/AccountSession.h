#pragma once

#include "account/AccountRecords.h"
#include "account/ServiceError.h"
#include "platform/CancellationToken.h"
#include "platform/Date.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace parvane {

/// The signed-in account of the process, observed by the views. Created once with the window
/// and kept for its whole life: signing out resets its fields and never replaces the object.
/// It restores the session from the system keyring at start, keeps the account record fresh
/// with GET "me", falls back to the signed offline record while the service cannot be
/// reached, switches the account workspace whenever the signed-in account changes, and makes
/// the session's own service calls.
///
/// States: restoring (`restoring`); signed out (no token, no user); awaiting verification (a
/// token but no user, after a failed GET "me" without a valid offline record); signed in
/// online; signed in offline (`offline`).
///
/// Lives on the main thread; every member is called there. A reply or failure that arrives
/// after the token changed (a sign-out, or a sign-in to another account meanwhile) changes
/// nothing. Each field's signal is emitted only when its value changes, `userChanged` at every
/// assignment.
class AccountSession : public QObject {
    Q_OBJECT
public:
    explicit AccountSession(QObject* parent = nullptr);
    ~AccountSession() override;

    /// The signed-in account; never set while `token` is none. While it is set, the active
    /// account workspace is its id.
    const std::optional<AccountUser>& user() const { return user_; }
    /// The session's bearer token, sent with the session's own calls and the feedback pages.
    const std::optional<QString>& token() const { return token_; }
    /// True until the start-up restore has finished.
    bool restoring() const { return restoring_; }
    /// True after a GET "me" that failed for any reason but 401 or 403, until the next
    /// successful one, a sign-in or a sign-out.
    bool offline() const { return offline_; }
    /// The text of the last failure of the session's background work; "" when there is none.
    const QString& error() const { return error_; }

    bool showProfile() const { return showProfile_; }
    void setShowProfile(bool show);

    /// Raised by one after an archive import or a legacy claim; never lowered or reset.
    qint64 workspaceRevision() const { return workspaceRevision_; }
    void raiseWorkspaceRevision();

    /// Set by the main window while a live interpretation runs. A refresh that fails without a
    /// valid offline record does not take the user away from a running interpretation: the
    /// user stays until this flag is cleared, and is cleared then (see `verificationPending`).
    bool interpretationRunning() const { return interpretationRunning_; }
    void setInterpretationRunning(bool running);
    /// A failed verification is waiting for the running interpretation to end.
    bool verificationPending() const { return verificationPending_; }
    /// Asks the window that runs the interpretation to stop it, as its stop control does (the
    /// last sentence is finished and filed): a sign-out the user confirmed waits for that.
    void requestInterpretationStop();

    /// Start-up: reads the stored token and, with one, refreshes. `restoring` becomes false
    /// when this has finished in every outcome.
    QCoro::Task<> restore();

    /// GET "me" with the session token; the outcome is in the fields. Without a token only the
    /// refresh time moves. A call cancelled through `cancel` (or by the session's end) has no
    /// outcome; an outcome is applied only while the token is still the one sent and no
    /// refresh that started later has already been applied.
    QCoro::Task<> refresh(CancellationToken cancel = {});

    /// Refreshes when at least `minimum` seconds have passed since the last refresh started.
    QCoro::Task<> refreshIfStale(double minimum = 8, CancellationToken cancel = {});

    /// After a successful sign-in or registration: stores the token in the keyring, activates
    /// the account's workspace (carrying over the interface language chosen on the sign-in
    /// screen when the account has none) and applies the record. A keyring failure is given
    /// back and changes nothing.
    QCoro::Task<std::optional<ServiceError>> accept(AuthReply reply);

    /// Signs out locally at once (token, user, offline record, keyring item, active account)
    /// and then tells the service; never fails. Local data stays on disk.
    QCoro::Task<> logout();

    /// PATCH "me" with the new profile; `avatar` only when the user picked a new picture. When
    /// the token changed while the call ran, the reply is dropped and "请重新登录。" returned.
    QCoro::Task<std::optional<ServiceError>>
    saveProfile(QString nickname, QString bio, QStringList tags, std::optional<QString> avatar);

    /// POST "pro/session": the relay ticket for one professional run. At most the first 100
    /// keywords are sent. Cancelling `cancel` (or the session's end) aborts the request.
    QCoro::Task<ServiceResult<QString>> professionalTicket(QString source, QString target,
                                                           QStringList keywords,
                                                           CancellationToken cancel = {});

signals:
    void userChanged();
    void tokenChanged();
    void restoringChanged();
    void offlineChanged();
    void errorChanged();
    void showProfileChanged();
    void workspaceRevisionChanged();
    void interpretationRunningChanged();
    void interpretationStopRequested();

private:
    void setUser(std::optional<AccountUser> user);
    void setToken(std::optional<QString> token);
    void setRestoring(bool restoring);
    void setOffline(bool offline);
    void setError(const QString& error);

    /// The one place where a service record becomes `user`.
    void update(const AccountUser& user);
    void configureWorkspace(const QString& accountId);
    /// The user leaves; the token stays so that a later refresh can still succeed.
    void awaitVerification();

    std::optional<AccountUser> user_;
    std::optional<QString> token_;
    bool restoring_ = true;
    bool offline_ = false;
    QString error_;
    bool showProfile_ = false;
    qint64 workspaceRevision_ = 0;
    bool interpretationRunning_ = false;
    bool verificationPending_ = false;

    std::optional<Date> lastRefreshAt_; ///< none stands for the distant past
    unsigned long long refreshesStarted_ = 0;
    unsigned long long newestRefreshApplied_ = 0;

    // Coroutines that resume after the session has gone check this before touching it; the
    // source cancels the session's calls when it goes.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    CancellationSource lifetime_;
};

} // namespace parvane
