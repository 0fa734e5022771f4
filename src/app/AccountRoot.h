#pragma once

#include "account/AccountSession.h"
#include "account/views/ProfileSheet.h"
#include "app/ContentView.h"
#include "platform/CancellationToken.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QStackedLayout;

namespace parvane {

/// The content of the application's one window. It owns the process's account session and
/// shows, as the session changes: a connecting indicator while the session restores, the
/// sign-in view while no user is set, and otherwise the main window. The main window belongs
/// to one identity — the user id, ":" and the workspace revision — and is made anew when that
/// changes (another sign-in, an import, a legacy claim), so no state of an earlier account's
/// window survives; a refresh that keeps the same account, or going offline and coming back,
/// keeps it and any running session. A change that comes while a dialog runs an event loop of
/// its own (a question of the file dialog) is shown once that loop has been ended and has
/// returned (`OuterLoop`), so no window goes under it.
///
/// Once first shown it restores the session, refreshes it every 60 s in every state, and
/// once more each time the application becomes active. A preference file that could not be
/// read (and was set aside, see `Defaults::setAsideFile`) is reported once in an alert that
/// names where the original was kept. Main thread only; the 60 s wait
/// sleeps on the current Clock.
class AccountRoot : public QWidget {
    Q_OBJECT
public:
    explicit AccountRoot(QWidget* parent = nullptr);
    ~AccountRoot() override;

    AccountSession& account() { return account_; }

    /// What is shown now.
    enum class Content { connecting, signIn, main };
    Content content() const { return content_; }
    /// The main window while it is shown.
    ContentView* contentView() const { return contentView_; }
    QWidget* signInView() const { return signIn_; }
    QWidget* connectingView() const { return connecting_; }
    /// The identity of the main window shown ("" when none is).
    const QString& identity() const { return identity_; }

    /// The profile sheet while the session's `showProfile` is set.
    ProfileSheet* profileSheet() const { return profileSheet_; }

    /// The application became active: one more refresh (called from the application's
    /// state signal).
    void applicationBecameActive();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();
    void updateProfile();
    void startWork();
    QWidget* makeConnecting();
    void reportSetAsidePreferences();

    AccountSession account_;
    Content content_ = Content::connecting;
    QString identity_;
    bool started_ = false;
    CancellationSource lifetime_;
    QStackedLayout* stack_ = nullptr;
    QWidget* connecting_ = nullptr;
    QPointer<QWidget> signIn_;
    QPointer<ContentView> contentView_;
    // Owned here, not by the main window: an import rebuilds the main window under it.
    QPointer<ProfileSheet> profileSheet_;
    // Preference files already reported as set aside, so each is told once.
    QStringList reportedSetAside_;
};

} // namespace parvane
