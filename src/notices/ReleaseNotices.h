#pragma once

#include "platform/Date.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace parvane {

/// The service's word on the newest build and its one announcement to all users, as sent by
/// GET "release-status".
struct ReleaseStatus {
    /// A message to every user; a new `id` makes it a new notice.
    struct Notice {
        QString id;
        QString title;
        QString message;

        static std::optional<Notice> fromJson(const QJsonValue& value);
        QJsonObject toJson() const;
        bool operator==(const Notice&) const = default;
    };

    qint64 build = 0;                   ///< the newest build offered
    QString version;                    ///< its display version
    QString notes;                      ///< its release notes
    std::optional<Notice> announcement; ///< absent or null: none

    /// `build`, `version` and `notes` are required; a present, non-null `announcement` must be
    /// a whole notice.
    static std::optional<ReleaseStatus> fromJson(const QJsonValue& value);
    /// Writes "announcement" only when there is one.
    QJsonObject toJson() const;
    bool operator==(const ReleaseStatus&) const = default;
};

/// Decides whether the release status holds something new for this installation, and gives
/// the main window the texts of its notice alert and sidebar row. A dismissed notice is
/// remembered by its key under "parvaneLastReleaseNotice" in the standard (not per-account)
/// store, so it opens by itself again only when the offered build or the announcement changes.
///
/// One process-wide instance (`shared()`), living on the main thread. Checks never overlap and
/// start only more than 30 s after the previous one finished.
class ReleaseNotices : public QObject {
    Q_OBJECT
public:
    static ReleaseNotices& shared();

    /// A separate instance (tests; the product uses `shared()`).
    explicit ReleaseNotices(QObject* parent = nullptr);
    ~ReleaseNotices() override;

    /// The last status fetched successfully.
    const std::optional<ReleaseStatus>& status() const { return status_; }
    bool checking() const { return checking_; }
    /// When the last check finished; none before the first.
    std::optional<Date> lastCheck() const { return lastCheck_; }
    /// Whether the notice alert is wanted.
    bool present() const { return present_; }
    /// The main window's sidebar row opens the notice again.
    void setPresent(bool present);

    /// The running build: the build number in force (the one the service is told) read as a
    /// decimal integer (an optional sign, then digits, within 64 bits); 0 when it is not such
    /// a number.
    static qint64 currentBuild();
    /// The status offers a build newer than the running one.
    bool hasUpdate() const;
    bool hasNotice() const;
    QString title() const;
    QString message() const;
    /// The notice's identity: the offered build (0 without an update), ":" and the
    /// announcement's id.
    QString key() const;

    /// Fetches the release status without a token, unless a check runs or 30 s have not yet
    /// passed since the last one finished. Opens the notice when it holds an update or an
    /// announcement whose key differs from the dismissed one; never closes it. Failures are
    /// silent and keep the last good status.
    QCoro::Task<> check();
    /// Remembers the current key as dismissed and closes the notice.
    void dismiss();

signals:
    void statusChanged();
    void checkingChanged();
    void presentChanged();

private:
    void setChecking(bool checking);

    std::optional<ReleaseStatus> status_;
    bool checking_ = false;
    std::optional<Date> lastCheck_;
    bool present_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace parvane
