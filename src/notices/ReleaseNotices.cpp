/*
 * Fetches the service's release status, decodes it strictly and works out whether it holds
 * something to show. check() runs the request, replaces status_ and raises present_. title(),
 * message() and key() are computed afresh from status_ and the running build on each call, so they
 * follow a new status without being told. dismiss() stores key(), and a later check() compares its
 * own key with that stored value before it raises present_ again.
 */
#include "notices/ReleaseNotices.h"

#include "account/AccountAPI.h"
#include "account/ServiceConfig.h"
#include "notices/ReplyFields.h"
#include "platform/BuildNumber.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QJsonObject>

namespace parvane {
namespace {

using ReplyFields::integer;
using ReplyFields::text;

} // namespace

std::optional<ReleaseStatus::Notice> ReleaseStatus::Notice::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto id = text(object, "id");
    auto title = text(object, "title");
    auto message = text(object, "message");
    if (!id || !title || !message)
        return std::nullopt;
    return Notice{*id, *title, *message};
}

QJsonObject ReleaseStatus::Notice::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("message"), message}};
}

std::optional<ReleaseStatus> ReleaseStatus::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    auto build = integer(object, "build");
    auto version = text(object, "version");
    auto notes = text(object, "notes");
    if (!build || !version || !notes)
        return std::nullopt;
    ReleaseStatus status{*build, *version, *notes, std::nullopt};
    const QJsonValue announcement = object.value(QLatin1String("announcement"));
    // A missing member reads as undefined, and both it and null mean no announcement. One that is
    // present but broken, such as an object with an id and no title, rejects the whole status
    // instead of passing for none.
    if (!announcement.isUndefined() && !announcement.isNull()) {
        status.announcement = Notice::fromJson(announcement);
        if (!status.announcement)
            return std::nullopt;
    }
    return status;
}

QJsonObject ReleaseStatus::toJson() const {
    QJsonObject object{{QStringLiteral("build"), build},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("notes"), notes}};
    // Leaving the member out is what fromJson() reads back as none, so a status survives the round
    // trip unchanged.
    if (announcement)
        object.insert(QStringLiteral("announcement"), announcement->toJson());
    return object;
}

ReleaseNotices& ReleaseNotices::shared() {
    // Kept for the life of the process; never destroyed, so late replies always find it.
    static ReleaseNotices* const instance = new ReleaseNotices;
    return *instance;
}

ReleaseNotices::ReleaseNotices(QObject* parent) : QObject(parent) {}

// A suspended check() holds its own copy of the pointer, so the flag outlives this object and
// tells the coroutine not to touch it.
ReleaseNotices::~ReleaseNotices() {
    *alive_ = false;
}

void ReleaseNotices::setPresent(bool present) {
    if (present_ == present)
        return;
    // The new value is stored before the signal, so a slot that calls present() sees it. Equal
    // values return above, which keeps the signal to real changes.
    present_ = present;
    emit presentChanged();
}

void ReleaseNotices::setChecking(bool checking) {
    if (checking_ == checking)
        return;
    checking_ = checking;
    emit checkingChanged();
}

qint64 ReleaseNotices::currentBuild() {
    return buildNumberValue(ServiceConfig::current().buildNumber);
}

// An equal build is no update: running 120, an offer of 121 counts and one of 120 does not. An
// unreadable running build counts as 0, so any positive offer is then newer.
bool ReleaseNotices::hasUpdate() const {
    return status_ && currentBuild() < status_->build;
}

bool ReleaseNotices::hasNotice() const {
    return status_ && status_->announcement.has_value();
}

QString ReleaseNotices::title() const {
    if (hasUpdate())
        return A(QStringLiteral("Parvane 有新版本"), QStringLiteral("Parvane update available"));
    if (hasNotice())
        return status_->announcement->title;
    return A(QStringLiteral("公告"), QStringLiteral("Announcement"));
}

// With both an update and an announcement the text is "Parvane 2.1", the notes, a blank line, then
// the announcement's title and body. An announcement alone gives just its body, because title()
// already shows its title.
QString ReleaseNotices::message() const {
    QStringList parts;
    const bool update = hasUpdate();
    if (update)
        parts.append(QStringLiteral("Parvane ") + status_->version + u'\n' + status_->notes);
    if (hasNotice()) {
        const ReleaseStatus::Notice& notice = *status_->announcement;
        parts.append(update ? notice.title + u'\n' + notice.message : notice.message);
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Offered build 121 with announcement "a7" gives "121:a7"; the announcement alone gives "0:a7".
QString ReleaseNotices::key() const {
    const qint64 build = hasUpdate() ? status_->build : 0;
    return QString::number(build) + u':' + (hasNotice() ? status_->announcement->id : QString());
}

QCoro::Task<> ReleaseNotices::check() {
    if (checking_)
        co_return;
    // The first check has no earlier time and passes. A difference of exactly 30 still returns.
    if (lastCheck_ && !(Clock::current()->now().secondsSince(*lastCheck_) > 30))
        co_return;
    setChecking(true);
    // This copy lives in the coroutine's frame. After the await the object may be gone, so the
    // flag must be tested before any member is used.
    const std::shared_ptr<bool> alive = alive_;
    const QString path = QStringLiteral("release-status");
    // The reply is decoded here rather than in the call's own coroutine, whose result slot
    // g++ 12 cannot follow through this record's optional notice.
    const QByteArray method = "GET";
    const std::optional<QString> token;
    const std::optional<QJsonObject> content;
    const CancellationToken cancel;
    const ServiceResult<QByteArray> body =
        co_await AccountAPI::send(path, method, token, content, cancel);
    if (!*alive)
        co_return;
    // A failed request is turned into the same result type as a failed decode, so one test below
    // covers both and status_ stays as it was.
    const ServiceResult<ReleaseStatus> reply = body
                                                   ? AccountAPI::decode<ReleaseStatus>(body.value())
                                                   : ServiceResult<ReleaseStatus>(body.error());
    if (reply) {
        status_ = reply.value();
        emit statusChanged();
        if (hasUpdate() || hasNotice()) {
            const std::optional<QString> dismissed =
                Preferences::stored(Defaults::standard(), Preferences::lastReleaseNotice);
            if (!dismissed || *dismissed != key())
                setPresent(true);
        }
    }
    // Set after failures too, so they also start the 30 s wait. It comes before setChecking(false)
    // so that a slot on checkingChanged already reads the new time.
    lastCheck_ = Clock::current()->now();
    setChecking(false);
}

void ReleaseNotices::dismiss() {
    // Stored before the notice closes, so slots on presentChanged find the dismissal already
    // recorded.
    Preferences::write(Defaults::standard(), Preferences::lastReleaseNotice, key());
    setPresent(false);
}

} // namespace parvane
