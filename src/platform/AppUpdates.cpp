/*
 * Fetches a signed release feed, compares its build with the running one, downloads the offered
 * package and hands it to the desktop once its signature holds. A check fills item_, the download
 * needs item_ and leaves packagePath_, and opening needs both. The two coroutines share transfer_,
 * so only one of them may run at a time. Stopping a transfer means aborting its reply: the
 * coroutine waiting on it then resumes and turns the marks, status and errors it finds into a
 * single UpdateError. Results are stored before setState tells of them, so a slot reads values
 * that match the new state.
 */
#include "platform/AppUpdates.h"

#include "platform/Crypto.h"
#include "platform/DetachedTask.h"
#include "platform/UnfollowedRedirect.h"
#include "platform/UpdateConfig.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace parvane {
namespace {

constexpr qint64 feedLimit = 1024 * 1024;
// Counts time without any bytes moving, not the whole transfer: a large package may take far
// longer than 30 seconds as long as data keeps arriving.
constexpr int stallTimeoutMs = 30000;
constexpr char partialSuffix[] = ".part";

// Holds a pointer rather than the object itself, so sharedExists can ask without creating the
// updater.
AppUpdates*& sharedInstance() {
    static AppUpdates* instance = nullptr;
    return instance;
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    // Redirects are followed only to addresses that are themselves allowed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // Manual for both means that no stored cookie is sent and none from the reply is kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(stallTimeoutMs);
    return request;
}

// Marks a transfer stopped here, so its failure is told by why it was stopped, not by the
// status or the network error the stop leaves behind.
constexpr const char* refusedRedirect = "parvaneRefusedRedirect";
constexpr const char* pastLimit = "parvanePastLimit";

// Under the user-verified policy a redirect waits until redirectAllowed is emitted. A relative
// target such as "/new/feed" is resolved against the reply's present address before it is judged.
// The mark is set before the abort because the abort can finish the reply at once, and
// transferError must already find it.
void guardRedirects(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (UpdateFeed::isAllowedAddress(reply->url().resolved(target))) {
            emit reply->redirectAllowed();
        } else {
            reply->setProperty(refusedRedirect, true);
            reply->abort();
        }
    });
}

// What a finished transfer amounts to: none when it delivered a 2xx reply.
std::optional<UpdateError> transferError(QNetworkReply& reply) {
    if (reply.property(refusedRedirect).toBool())
        return UpdateError(UpdateError::Kind::unsafeAddress);
    // A redirect Qt would not follow (to a file, to data in the address) is refused as well.
    if (const std::optional<QUrl> target = unfollowedRedirect(reply);
        target && !UpdateFeed::isAllowedAddress(*target))
        return UpdateError(UpdateError::Kind::unsafeAddress);
    if (reply.property(pastLimit).toBool())
        return UpdateError(UpdateError::Kind::malformed);
    // The status comes before the network error, since Qt also sets an error for replies such as
    // 404, which would otherwise be told as a network failure. A connection that drops in the
    // middle of a 200 reply passes this test and is caught by the next one.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return UpdateError(UpdateError::Kind::http, status.toString());
    if (reply.error() != QNetworkReply::NoError || !status.isValid())
        return UpdateError(UpdateError::Kind::network);
    return std::nullopt;
}

// A file name for the package from the last part of its address: letters, digits, ".", "-"
// and "_" only, never starting with a dot, so the address cannot steer where it is saved.
QString packageName(const UpdateItem& item) {
    QString name = item.url.fileName();
    name.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // The cut leaves room for the partial suffix within usual file name limits. As an example,
    // "..my app.rpm" has become "myapp.rpm" by now; a name with nothing left, or one ending in the
    // partial suffix, gives way to one made from the build, such as "Parvane-42.package".
    name = name.left(120);
    if (name.isEmpty() || name.endsWith(QLatin1String(partialSuffix)))
        name = QStringLiteral("Parvane-%1.package").arg(item.build);
    return name;
}

// Compares the length first, so a file of the wrong size is turned down without reading its
// content for the signature. The file is mapped instead of loaded, which keeps a large package out
// of the heap.
std::optional<UpdateError> verifyPackage(const QString& path, const UpdateItem& item) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return UpdateError(UpdateError::Kind::disk);
    if (file.size() != item.length)
        return UpdateError(UpdateError::Kind::lengthMismatch);
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return UpdateError(UpdateError::Kind::disk);
    // fromRawData does not copy: content points into the mapping, so the signature check must be
    // done before unmap.
    const QByteArray content =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), file.size());
    const bool valid =
        Crypto::ed25519Verify(UpdateConfig::current().publicKey, content, item.signature);
    file.unmap(const_cast<uchar*>(bytes));
    if (!valid)
        return UpdateError(UpdateError::Kind::packageSignature);
    return std::nullopt;
}

} // namespace

AppUpdates& AppUpdates::shared() {
    AppUpdates*& instance = sharedInstance();
    // Kept for the life of the process, so late network replies always find it.
    if (!instance)
        instance = new AppUpdates;
    return *instance;
}

bool AppUpdates::sharedExists() {
    return sharedInstance() != nullptr;
}

// The default opener's result tells only whether xdg-open was started, not whether the package was
// installed.
AppUpdates::AppUpdates(QObject* parent)
    : QObject(parent), network_(std::make_unique<QNetworkAccessManager>()),
      opener_([](const QString& path) {
          return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{path});
      }) {}

AppUpdates::~AppUpdates() {
    *alive_ = false;
    // Runs while network_ and the other members still exist, as they are destroyed only after this
    // body.
    if (transfer_)
        transfer_->abort();
    // A download cut short by the updater's end leaves no partial package behind.
    if (!partialPath_.isEmpty())
        QFile::remove(partialPath_);
}

QString AppUpdates::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Parvane/Updates");
}

void AppUpdates::setState(State state) {
    state_ = state;
    emit stateChanged();
}

void AppUpdates::fail(UpdateError error) {
    error_ = std::move(error);
    setState(State::failed);
}

void AppUpdates::check() {
    // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
    // the coroutine's frame, while captures would be gone with the temporary lambda at the end of
    // this statement.
    [](QPointer<AppUpdates> self) -> DetachedTask { co_await self->runCheck(); }(this);
}

void AppUpdates::download() {
    [](QPointer<AppUpdates> self) -> DetachedTask { co_await self->runDownload(); }(this);
}

// Only asks for the stop. The state changes when runDownload resumes, sees cancelled_ and removes
// the partial file, so cancelled_ has to be set before the abort.
void AppUpdates::cancel() {
    if (state_ != State::downloading || !transfer_)
        return;
    cancelled_ = true;
    transfer_->abort();
}

// Empties the folder of all files, hidden ones too, so nothing else may be kept there.
// packagePath_ is cleared with them because its file is gone.
void AppUpdates::removeStalePackages() {
    QDir dir(folder());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    packagePath_.clear();
}

QCoro::Task<> AppUpdates::runCheck() {
    if (state_ == State::checking || state_ == State::downloading)
        co_return;
    QPointer<AppUpdates> self(this);
    item_.reset();
    error_.reset();
    received_ = 0;
    removeStalePackages();
    setState(State::checking);

    const UpdateConfig config = UpdateConfig::current();
    // An Ed25519 public key is 32 bytes long; with any other size no signature could be checked,
    // so the feed is not even requested.
    if (config.publicKey.size() != 32) {
        fail(UpdateError(UpdateError::Kind::noKey));
        co_return;
    }
    const QUrl feedUrl(config.feedUrl, QUrl::StrictMode);
    if (!UpdateFeed::isAllowedAddress(feedUrl)) {
        fail(UpdateError(UpdateError::Kind::unsafeAddress));
        co_return;
    }
    // The coroutine may resume from inside one of the reply's own signals, where deleting the
    // reply directly would be unsafe; deleteLater waits for the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network_->get(requestFor(feedUrl)), [](QNetworkReply* r) { r->deleteLater(); });
    guardRedirects(reply.get());
    QNetworkReply* feedReply = reply.get();
    transfer_ = feedReply;
    const std::shared_ptr<bool> alive = alive_;
    connect(feedReply, &QNetworkReply::downloadProgress, feedReply,
            [feedReply](qint64 got, qint64) {
                if (got > feedLimit) {
                    feedReply->setProperty(pastLimit, true);
                    feedReply->abort();
                }
            });
    // -1 sets no limit on the wait itself; a stalled transfer is ended by the request's transfer
    // timeout.
    co_await qCoro(feedReply).waitForFinished(std::chrono::milliseconds(-1));
    // Members may be touched only after this test. Both halves matter: during the destructor the
    // QPointer is not yet cleared, as that happens in QObject's own destructor, but alive is
    // already false.
    if (!*alive || !self)
        co_return;
    transfer_ = nullptr;
    if (std::optional<UpdateError> failure = transferError(*feedReply)) {
        fail(*failure);
        co_return;
    }
    // On a fast link the whole reply can arrive before any progress is told: the limit holds
    // for what was received, too.
    const QByteArray feed = feedReply->read(feedLimit + 1);
    // One byte more than the limit was asked for, so a feed of exactly 1048576 bytes passes and
    // one of 1048577 is refused.
    if (feed.size() > feedLimit) {
        fail(UpdateError(UpdateError::Kind::malformed));
        co_return;
    }
    Result<UpdateItem, UpdateError> found = UpdateFeed::read(feed, config.publicKey);
    if (!found) {
        fail(found.error());
        co_return;
    }
    // With build 40 running, a feed offering 39 fails here, 40 ends in upToDate and 41 is offered.
    // item_ is set only in the last case.
    if (found->build < config.currentBuild) {
        fail(UpdateError(UpdateError::Kind::olderBuild, found->version));
        co_return;
    }
    if (found->build == config.currentBuild) {
        setState(State::upToDate);
        co_return;
    }
    item_ = found.value();
    setState(State::available);
}

QCoro::Task<> AppUpdates::runDownload() {
    // The failed state alone is not enough: a failed check leaves item_ empty, while a failed
    // download or opening keeps it, so the same package can be tried again.
    if (!item_ || (state_ != State::available && state_ != State::failed))
        co_return;
    QPointer<AppUpdates> self(this);
    const UpdateItem item = *item_;
    error_.reset();
    received_ = 0;
    cancelled_ = false;
    removeStalePackages();
    setState(State::downloading);
    emit progressChanged(0, item.length);

    if (!UpdateFeed::isAllowedAddress(item.url)) {
        fail(UpdateError(UpdateError::Kind::unsafeAddress));
        co_return;
    }
    // The permissions are set on each download, so a folder that already existed with wider ones
    // is narrowed too.
    if (!QDir().mkpath(folder()) ||
        !QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner)) {
        fail(UpdateError(UpdateError::Kind::disk));
        co_return;
    }
    const QString finalPath = QDir(folder()).filePath(packageName(item));
    const QString partPath = finalPath + QLatin1String(partialSuffix);
    partialPath_ = partPath;
    auto file = std::make_shared<QFile>(partPath);
    // NewOnly refuses a path that already exists, so the bytes never go into a file someone else
    // put there. The permissions are narrowed before the first byte is written.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file->remove();
        partialPath_.clear();
        fail(UpdateError(UpdateError::Kind::disk));
        co_return;
    }

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network_->get(requestFor(item.url)), [](QNetworkReply* r) { r->deleteLater(); });
    QNetworkReply* transfer = reply.get();
    transfer_ = transfer;
    guardRedirects(transfer);
    const std::shared_ptr<bool> alive = alive_;
    auto written = std::make_shared<qint64>(0);
    auto problem = std::make_shared<std::optional<UpdateError>>();
    connect(transfer, &QNetworkReply::readyRead, this,
            [this, transfer, file, written, problem, length = item.length] {
                const QVariant status =
                    transfer->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // The body of an error reply, such as a 404 page, is not package data and stays
                // unread; transferError reports the status later.
                if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
                    return;
                const QByteArray chunk = transfer->readAll();
                // Never more than the feed announced: a larger answer is not the signed package.
                if (*written + chunk.size() > length) {
                    *problem = UpdateError(UpdateError::Kind::lengthMismatch);
                    // The problem is recorded before the abort, which can resume the coroutine at
                    // once. With 1000 bytes announced and 990 written, a chunk of 11 stops the
                    // transfer before any of it is written.
                    transfer->abort();
                    return;
                }
                if (file->write(chunk) != chunk.size()) {
                    *problem = UpdateError(UpdateError::Kind::disk);
                    transfer->abort();
                    return;
                }
                *written += chunk.size();
                received_ = *written;
                emit progressChanged(received_, length);
            });
    co_await qCoro(transfer).waitForFinished(std::chrono::milliseconds(-1));
    if (!*alive || !self) {
        file->remove();
        co_return;
    }
    transfer_ = nullptr;
    partialPath_.clear();
    // Flushing separately shows a write error that buffering had held back; it is reported below
    // only if nothing earlier explains the failure.
    const bool flushed = file->flush();
    file->close();
    // The order of reasons matters: an abort made here also leaves a network error on the reply,
    // so the recorded problem and the cancellation are looked at before transferError.
    std::optional<UpdateError> failure = *problem;
    if (!failure && cancelled_)
        failure = UpdateError(UpdateError::Kind::cancelled);
    if (!failure)
        failure = transferError(*transfer);
    if (!failure && !flushed)
        failure = UpdateError(UpdateError::Kind::disk);
    if (!failure)
        failure = verifyPackage(partPath, item);
    if (!failure) {
        // QFile::rename does not overwrite, so the final name is freed first. The file gets that
        // name only after verifyPackage has accepted it.
        QFile::remove(finalPath);
        if (!QFile::rename(partPath, finalPath))
            failure = UpdateError(UpdateError::Kind::disk);
    }
    if (failure) {
        QFile::remove(partPath);
        fail(*failure);
        co_return;
    }
    packagePath_ = finalPath;
    setState(State::ready);
}

bool AppUpdates::openPackage() {
    if (state_ != State::ready || !item_)
        return false;
    // Checked again: the file may have been changed since it was verified.
    if (std::optional<UpdateError> failure = verifyPackage(packagePath_, *item_)) {
        // Also clears packagePath_, so the rejected file cannot be reached through it.
        removeStalePackages();
        fail(*failure);
        return false;
    }
    if (!opener_ || !opener_(packagePath_)) {
        // The package file stays, but the state leaves ready, so another opening has to go through
        // download() first.
        fail(UpdateError(UpdateError::Kind::notOpened));
        return false;
    }
    return true;
}

} // namespace parvane
