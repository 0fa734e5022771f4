#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace parvane {

class AccountSession;

/// The profile sheet's state and rules: what it shows of the signed-in account (read from the
/// session at every use, so a save or a refresh shows at once) and the sign-out. The sheet's
/// view draws it; the session's `showProfile` decides whether the sheet is shown.
/// Main thread only.
class AccountProfile : public QObject {
    Q_OBJECT
public:
    explicit AccountProfile(AccountSession& account, QObject* parent = nullptr);

    AccountSession& account() const { return account_; }

    /// "ID " and the first 8 characters (user-perceived) of the id.
    static QString shortId(const QString& id);
    /// Every tag after "#", joined by two spaces: the form used when the chips do not fit.
    static QString joinedTags(const QStringList& tags);
    /// What the bio line shows for an empty bio.
    static QString bioPlaceholder();

    /// Signs out. While a live interpretation runs the sign-out waits until it has stopped,
    /// so that its last captions are still saved into this account's folder.
    void signOut();
    bool signOutPending() const { return signOutPending_; }

signals:
    void signOutPendingChanged();

private:
    void logoutNow();

    AccountSession& account_;
    bool signOutPending_ = false;
};

} // namespace parvane
