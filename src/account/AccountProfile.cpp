#include "account/AccountProfile.h"

#include "account/AccountProfileEditor.h"
#include "account/AccountSession.h"
#include "platform/DetachedTask.h"
#include "workspace/InterfaceText.h"

#include <QPointer>

namespace parvane {

AccountProfile::AccountProfile(AccountSession& account, QObject* parent)
    : QObject(parent), account_(account) {}

QString AccountProfile::shortId(const QString& id) {
    return QStringLiteral("ID ") + AccountProfileEditor::leading(id, 8);
}

QString AccountProfile::joinedTags(const QStringList& tags) {
    QStringList marked;
    for (const QString& tag : tags)
        marked.append(QLatin1Char('#') + tag);
    return marked.join(QStringLiteral("  "));
}

QString AccountProfile::bioPlaceholder() {
    return A(QStringLiteral("还没有填写简介。点击头像，介绍一下自己。"),
             QStringLiteral("No bio yet. Click your avatar to introduce yourself."));
}

void AccountProfile::signOut() {
    if (!account_.interpretationRunning()) {
        logoutNow();
        return;
    }
    if (signOutPending_)
        return;
    signOutPending_ = true;
    emit signOutPendingChanged();
    // The session object outlives this sheet: the deferred sign-out is bound to it.
    QPointer<AccountSession> session(&account_);
    auto* connection = new QMetaObject::Connection;
    *connection = connect(&account_, &AccountSession::interpretationRunningChanged, &account_,
                          [session, connection] {
                              if (!session || session->interpretationRunning())
                                  return;
                              QObject::disconnect(*connection);
                              delete connection;
                              [](QPointer<AccountSession> account) -> DetachedTask {
                                  if (account)
                                      co_await account->logout();
                              }(session);
                          });
    // The sign-out was confirmed: the session is stopped for it rather than left running until
    // the user happens to stop it, with the account signing out then by surprise.
    account_.requestInterpretationStop();
}

void AccountProfile::logoutNow() {
    [](QPointer<AccountSession> account) -> DetachedTask {
        if (account)
            co_await account->logout();
    }(QPointer<AccountSession>(&account_));
}

} // namespace parvane
