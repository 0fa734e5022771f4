#pragma once

#include "platform/UpdateError.h"
#include "platform/UpdateFeed.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace parvane {

/// The software updater: checks the signed release feed on request, offers a newer build with
/// its notes, downloads its package with progress into a private per-user file, verifies the
/// package's length and signature, and only then offers it to the desktop to open (the
/// desktop's package installer). Nothing runs until the first check request, and nothing is
/// checked on a schedule.
///
/// No step reports success without a verified signature: a feed or package that does not
/// verify, a build not newer than the running one, an unsafe address or a dropped connection
/// each end in `failed` (or `upToDate` for the running build) with the reason, and leave no
/// package file behind.
///
/// States: idle → checking → upToDate | available | failed; available → downloading →
/// ready | failed. One process-wide instance (`shared()`); main thread only.
class AppUpdates : public QObject {
    Q_OBJECT
public:
    enum class State { idle, checking, upToDate, available, downloading, ready, failed };

    /// The one instance of the process, created on the first check request.
    static AppUpdates& shared();
    /// Whether `shared()` has been created yet.
    static bool sharedExists();

    /// A separate updater (tests; the product uses `shared()`).
    explicit AppUpdates(QObject* parent = nullptr);
    ~AppUpdates() override;

    State state() const { return state_; }
    /// The release found by the last check (available, downloading, ready).
    const std::optional<UpdateItem>& item() const { return item_; }
    /// Why the last step stopped (failed).
    const std::optional<UpdateError>& error() const { return error_; }
    qint64 received() const { return received_; }
    /// The verified package (ready), in the per-user updates folder.
    const QString& packagePath() const { return packagePath_; }

    /// Where packages are kept: "Parvane/Updates" under the user's cache folder, 0700.
    static QString folder();

    /// A user-initiated check of the feed; does nothing while a check or a download runs.
    void check();
    /// Downloads and verifies the offered package (available or failed after a download).
    void download();
    /// Stops a running download; its partial file is removed.
    void cancel();
    /// Verifies the ready package once more and hands it to the desktop to open; false (and
    /// `failed`) when it no longer verifies or could not be handed over.
    bool openPackage();

    /// The one check and the one download, awaited by `check` and `download`.
    QCoro::Task<> runCheck();
    QCoro::Task<> runDownload();

    /// Replaces how a package is handed to the desktop (tests); by default xdg-open with the
    /// path as its one argument.
    void setOpener(std::function<bool(const QString& path)> opener) { opener_ = std::move(opener); }

signals:
    void stateChanged();
    void progressChanged(qint64 received, qint64 total);

private:
    void setState(State state);
    void fail(UpdateError error);
    void removeStalePackages();

    State state_ = State::idle;
    std::optional<UpdateItem> item_;
    std::optional<UpdateError> error_;
    qint64 received_ = 0;
    QString packagePath_;
    QString partialPath_; ///< the file a running download writes to
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> transfer_;
    bool cancelled_ = false;
    std::function<bool(const QString&)> opener_;
    // Cleared first thing in the destructor: a transfer it aborts resumes its coroutine at once,
    // which must then leave the object alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace parvane
