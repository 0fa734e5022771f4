#include "account/AccountSession.h"

#include "account/AccountAPI.h"
#include "account/AccountToken.h"
#include "account/LocalAccountArchive.h"
#include "account/OfflineAccountCache.h"
#include "platform/Clock.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QJsonArray>
#include <QJsonObject>

namespace parvane {
namespace {

constexpr qsizetype maximumHotWords = 100;

QString offlineText() {
    return A(QStringLiteral("当前离线，本地同传可继续使用。"),
             QStringLiteral("Offline. On-device interpretation remains available."));
}

QString verifyText() {
    return A(QStringLiteral("需要联网验证账号后才能继续。"),
             QStringLiteral("Connect to verify your account before continuing."));
}

} // namespace

AccountSession::AccountSession(QObject* parent) : QObject(parent) {}

AccountSession::~AccountSession() {
    *alive_ = false;
    lifetime_.cancel();
}

void AccountSession::setUser(std::optional<AccountUser> user) {
    user_ = std::move(user);
    emit userChanged();
}

void AccountSession::setToken(std::optional<QString> token) {
    if (token_ == token)
        return;
    token_ = std::move(token);
    emit tokenChanged();
}

void AccountSession::setRestoring(bool restoring) {
    if (restoring_ == restoring)
        return;
    restoring_ = restoring;
    emit restoringChanged();
}

void AccountSession::setOffline(bool offline) {
    if (offline_ == offline)
        return;
    offline_ = offline;
    emit offlineChanged();
}

void AccountSession::setError(const QString& error) {
    if (error_ == error)
        return;
    error_ = error;
    emit errorChanged();
}

void AccountSession::setShowProfile(bool show) {
    if (showProfile_ == show)
        return;
    showProfile_ = show;
    emit showProfileChanged();
}

void AccountSession::raiseWorkspaceRevision() {
    ++workspaceRevision_;
    emit workspaceRevisionChanged();
}

void AccountSession::requestInterpretationStop() {
    if (interpretationRunning_)
        emit interpretationStopRequested();
}

void AccountSession::setInterpretationRunning(bool running) {
    if (interpretationRunning_ == running)
        return;
    interpretationRunning_ = running;
    emit interpretationRunningChanged();
    if (!running && verificationPending_)
        awaitVerification();
}

void AccountSession::configureWorkspace(const QString& accountId) {
    AccountWorkspace::configure(accountId);
    // An import killed part-way is finished or undone before anything reads the folder.
    LocalAccountArchive::recoverImports();
}

void AccountSession::update(const AccountUser& user) {
    if (AccountWorkspace::id() != user.id)
        configureWorkspace(user.id);
    setUser(user);
    if (token_)
        OfflineAccountCache::save(user, *token_);
}

void AccountSession::awaitVerification() {
    verificationPending_ = false;
    setUser(std::nullopt);
    AccountWorkspace::activate(std::nullopt);
}

QCoro::Task<> AccountSession::restore() {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<QString> stored = co_await AccountToken::read();
    if (!*alive)
        co_return;
    if (stored && !token_) {
        setToken(*stored);
        co_await refresh();
        if (!*alive)
            co_return;
    }
    setRestoring(false);
}

QCoro::Task<> AccountSession::refresh(CancellationToken cancel) {
    lastRefreshAt_ = Clock::current()->now();
    if (!token_)
        co_return;
    const QString sent = *token_;
    const unsigned long long number = ++refreshesStarted_;
    const std::shared_ptr<bool> alive = alive_;
    const CancellationSource call = CancellationSource::linkedTo({cancel, lifetime_.token()});

    ServiceResult<AccountUser> result = co_await AccountAPI::request<AccountUser>(
        QStringLiteral("me"), "GET", sent, std::nullopt, call.token());
    if (!*alive)
        co_return;
    // A cancelled call says nothing about the account or the network.
    if (!result && result.error().isCancelled())
        co_return;
    if (token_ != sent)
        co_return;
    // Overlapping refreshes apply their outcomes as they arrive, except that an older one
    // arriving after a newer one has been applied is dropped: the service's latest answer
    // stands. Otherwise a GET "me" that times out late would undo the success of a newer one,
    // and without a valid offline record (no offline-grant key in the build, or a record that
    // could not be saved) take the user off the main window although the service has just
    // confirmed the account.
    if (number < newestRefreshApplied_)
        co_return;
    newestRefreshApplied_ = number;

    if (result) {
        verificationPending_ = false;
        setOffline(false);
        update(result.value());
        setError(QString());
        co_return;
    }

    setOffline(true);
    setError(offlineText());
    // The service refused the token: a full sign-out, which clears `offline` again and leaves
    // the offline text in `error`.
    const std::optional<int> status = result.error().httpStatus();
    if (status == 401 || status == 403) {
        co_await logout();
        co_return;
    }

    const std::optional<AccountUser> record = OfflineAccountCache::read(sent);
    if (!record) {
        setError(verifyText());
        if (interpretationRunning_ && user_) {
            // The user would leave the main window at once, and the window would go with the
            // running session and what it has not filed yet. The running interpretation goes
            // on instead, and the user leaves when it ends (an on-device run needs no service).
            verificationPending_ = true;
            co_return;
        }
        awaitVerification();
        co_return;
    }
    verificationPending_ = false;
    if (!user_) {
        configureWorkspace(record->id);
        setUser(*record);
    }
}

QCoro::Task<> AccountSession::refreshIfStale(double minimum, CancellationToken cancel) {
    if (lastRefreshAt_ && Clock::current()->now().secondsSince(*lastRefreshAt_) < minimum)
        co_return;
    co_await refresh(std::move(cancel));
}

QCoro::Task<std::optional<ServiceError>> AccountSession::accept(AuthReply reply) {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<AccountIssue> issue = co_await AccountToken::save(reply.token);
    if (issue)
        co_return ServiceError(*issue);
    if (!*alive)
        co_return std::nullopt;

    verificationPending_ = false;
    setOffline(false);
    setToken(reply.token);
    // Before a sign-in the standard store is active: the sign-in screen keeps its language
    // choice there, and the account takes it over when it has none of its own.
    const std::optional<QString> language =
        Preferences::stored(AccountWorkspace::defaults(), Preferences::interfaceLanguage);
    configureWorkspace(reply.user.id);
    Defaults store = AccountWorkspace::defaults();
    if (language && !store.contains(Preferences::interfaceLanguage.name()))
        store.setString(Preferences::interfaceLanguage.name(), *language);
    update(reply.user);
    setError(QString());
    co_return std::nullopt;
}

QCoro::Task<> AccountSession::logout() {
    const std::optional<QString> old = token_;
    setToken(std::nullopt);
    verificationPending_ = false;
    setUser(std::nullopt);
    setShowProfile(false);
    OfflineAccountCache::remove();
    setOffline(false);
    AccountWorkspace::activate(std::nullopt);
    co_await AccountToken::remove();
    // Telling the service needs nothing of the session, so it is sent even when the session
    // has gone meanwhile; its reply and failure do not matter.
    if (old) {
        const QString path = QStringLiteral("logout");
        const QString token = *old;
        const QJsonObject body;
        co_await AccountAPI::request<std::optional<APIEmpty>>(path, "POST", token, body);
    }
}

QCoro::Task<std::optional<ServiceError>>
AccountSession::saveProfile(QString nickname, QString bio, QStringList tags,
                            std::optional<QString> avatar) {
    if (!token_)
        co_return ServiceError(AccountIssue::message(AccountIssue::Message::signInAgain));
    const QString sent = *token_;
    const std::shared_ptr<bool> alive = alive_;
    QJsonObject body{
        {QStringLiteral("nickname"), nickname},
        {QStringLiteral("bio"), bio},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    };
    if (avatar)
        body.insert(QStringLiteral("avatar_base64"), *avatar);
    ServiceResult<AccountUser> result = co_await AccountAPI::request<AccountUser>(
        QStringLiteral("me"), "PATCH", sent, body, lifetime_.token());
    if (!result)
        co_return result.error();
    // A sign-out or another sign-in meanwhile: the reply is not this session's, and the
    // caller must not take the profile as saved.
    if (!*alive || token_ != sent)
        co_return ServiceError(AccountIssue::message(AccountIssue::Message::signInAgain));
    update(result.value());
    co_return std::nullopt;
}

QCoro::Task<ServiceResult<QString>> AccountSession::professionalTicket(QString source,
                                                                       QString target,
                                                                       QStringList keywords,
                                                                       CancellationToken cancel) {
    if (!token_)
        co_return ServiceError(AccountIssue::message(AccountIssue::Message::signInFirst));
    const QString sent = *token_;
    const QJsonObject body{
        {QStringLiteral("source"), source},
        {QStringLiteral("target"), target},
        {QStringLiteral("platform"), QStringLiteral("macOS")},
        {QStringLiteral("hot_words"), QJsonArray::fromStringList(keywords.mid(0, maximumHotWords))},
    };
    const CancellationSource call = CancellationSource::linkedTo({cancel, lifetime_.token()});
    const CancellationToken calling = call.token();
    ServiceResult<ProfessionalTicket> result = co_await AccountAPI::request<ProfessionalTicket>(
        QStringLiteral("pro/session"), "POST", sent, body, calling);
    if (!result)
        co_return result.error();
    co_return result->ticket;
}

} // namespace parvane
