/*
 * Keeps account records and the bearer tokens that sign them in, both in memory, and answers the
 * session endpoints from them. A request goes from its bearer token through tokens_ to an account
 * id and from there to the record in users_; a token that leads to no stored record gets a 401.
 * Records leave through recordFor, which adds a grant to a copy, so what users_ holds stays free
 * of grants. saved and restore carry users_ and tokens_ across a restart, but not the relay
 * tickets.
 */
#include "SimAccounts.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRandomGenerator>
#include <cmath>

namespace parvane::sim {
namespace {

// The buffer starts uninitialised and is filled from the system generator before it is read. The
// URL-safe alphabet without padding lets the text stand in a header or a URL unescaped: 32 bytes
// give 43 characters, 24 bytes give 32.
QString randomText(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(data.begin(), data.end());
    return QString::fromLatin1(
        data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

SimReply unauthenticated() {
    return SimReply::detail(401, QStringLiteral("Not authenticated"));
}

} // namespace

// The handlers capture this object's address, so they keep serving this very instance and not a
// copy of it. Dividing by 1000.0 keeps the milliseconds as a fraction of a second.
SimAccounts::SimAccounts(ServiceSim& sim)
    : now_([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }) {
    sim.route("GET", QStringLiteral("me"), [this](SimRequest& r) { return me(r); });
    sim.route("PATCH", QStringLiteral("me"), [this](SimRequest& r) { return patchMe(r); });
    sim.route("POST", QStringLiteral("logout"), [this](SimRequest& r) { return logout(r); });
    sim.route("POST", QStringLiteral("pro/session"),
              [this](SimRequest& r) { return professionalSession(r); });
}

// Defaults fill only keys that are missing, so a value given by the caller stays even when it is
// null. An id already in use has its record replaced, while its earlier tokens go on working.
QString SimAccounts::add(QJsonObject user) {
    for (const char* key : {"email", "nickname", "bio"})
        if (!user.contains(QLatin1String(key)))
            user.insert(QLatin1String(key), QString());
    if (!user.contains(QLatin1String("tags")))
        user.insert(QStringLiteral("tags"), QJsonArray());
    setUser(user);
    return issueToken(user.value(QLatin1String("id")).toString());
}

// The id is not checked here: a token for an id without a record signs nobody in until such a
// record is stored, because accountOfToken looks for both.
QString SimAccounts::issueToken(const QString& accountId) {
    const QString token = randomText(32);
    tokens_.insert(token, accountId);
    return token;
}

void SimAccounts::revoke(const QString& token) {
    tokens_.remove(token);
}

QJsonObject SimAccounts::user(const QString& accountId) const {
    return users_.value(accountId);
}

void SimAccounts::setUser(const QJsonObject& user) {
    users_.insert(user.value(QLatin1String("id")).toString(), user);
}

QJsonObject SimAccounts::saved() const {
    QJsonArray users;
    for (const QJsonObject& user : users_)
        users.append(user);
    QJsonObject tokens;
    for (auto it = tokens_.cbegin(); it != tokens_.cend(); ++it)
        tokens.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("users"), users}, {QStringLiteral("tokens"), tokens}};
}

// Everything is built in local tables first and moved into the members only after the last check,
// so a false return leaves the current state whole. Users must be read before tokens, since each
// token is checked against them.
bool SimAccounts::restore(const QJsonObject& state) {
    const QJsonValue usersValue = state.value(QLatin1String("users"));
    const QJsonValue tokensValue = state.value(QLatin1String("tokens"));
    if (!usersValue.isArray() || !tokensValue.isObject())
        return false;
    QHash<QString, QJsonObject> users;
    for (const QJsonValue& each : usersValue.toArray()) {
        // A value that is not an object, or an id that is not text, reads as an empty string here
        // and is refused below. Of two records with the same id, the later one wins.
        const QString id = each.toObject().value(QLatin1String("id")).toString();
        if (!each.isObject() || id.isEmpty())
            return false;
        users.insert(id, each.toObject());
    }
    QHash<QString, QString> tokens;
    const QJsonObject savedTokens = tokensValue.toObject();
    for (auto it = savedTokens.constBegin(); it != savedTokens.constEnd(); ++it) {
        if (!it.value().isString() || !users.contains(it.value().toString()))
            return false;
        tokens.insert(it.key(), it.value().toString());
    }
    users_ = std::move(users);
    tokens_ = std::move(tokens);
    return true;
}

QJsonObject SimAccounts::recordFor(const QString& accountId, const QString& token) const {
    QJsonObject record = users_.value(accountId);
    // The expiry is in whole seconds: at 1000.9 with 604800 seconds granted it is 1000 + 604800 =
    // 605800. With zero or less the plain record goes out.
    if (grantSeconds_ > 0)
        record = signer_.grant(record, token, qint64(std::floor(now_())) + grantSeconds_);
    return record;
}

QString SimAccounts::accountOf(const SimRequest& request) const {
    return accountOfToken(request.bearer());
}

QString SimAccounts::accountOfToken(const QString& token) const {
    if (token.isEmpty())
        return {};
    const QString id = tokens_.value(token);
    // An unknown token yields an empty id, and a known one counts only while its account has a
    // record.
    return users_.contains(id) ? id : QString();
}

SimReply SimAccounts::me(const SimRequest& request) const {
    const QString id = accountOf(request);
    if (id.isEmpty())
        return unauthenticated();
    return SimReply::json(200, recordFor(id, request.bearer()));
}

SimReply SimAccounts::patchMe(const SimRequest& request) {
    const QString id = accountOf(request);
    if (id.isEmpty())
        return unauthenticated();
    const QJsonValue body = request.json();
    if (!body.isObject())
        return SimReply::detail(422, QStringLiteral("Invalid body"));
    QJsonObject user = users_.value(id);
    const QJsonObject changes = body.toObject();
    // Only these four keys are taken over, so an "id" or "email" in the body is ignored and
    // setUser writes back under the same id. Keys left out keep their value; a null is stored as
    // null.
    for (const char* key : {"nickname", "bio", "tags", "avatar_base64"})
        if (changes.contains(QLatin1String(key)))
            user.insert(QLatin1String(key), changes.value(QLatin1String(key)));
    setUser(user);
    return SimReply::json(200, recordFor(id, request.bearer()));
}

SimReply SimAccounts::logout(const SimRequest& request) {
    if (accountOf(request).isEmpty())
        return unauthenticated();
    // Only the token that made the request is removed; other tokens of the account stay signed in.
    // A second logout with the same token therefore gets the 401 above.
    revoke(request.bearer());
    return SimReply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

SimReply SimAccounts::professionalSession(const SimRequest& request) {
    if (accountOf(request).isEmpty())
        return unauthenticated();
    const QJsonValue body = request.json();
    if (!body.isObject() || !body.toObject().value(QLatin1String("source")).isString() ||
        !body.toObject().value(QLatin1String("target")).isString())
        return SimReply::detail(422, QStringLiteral("Invalid body"));
    const QString ticket = randomText(24);
    // The list keeps the order of issue, the hash finds the language pair by ticket; both must be
    // filled together for tickets() and pairOfTicket() to agree.
    tickets_.append(ticket);
    ticketPairs_.insert(ticket, {body.toObject().value(QLatin1String("source")).toString(),
                                 body.toObject().value(QLatin1String("target")).toString()});
    return SimReply::json(
        200, QJsonObject{{QStringLiteral("ticket"), ticket}, {QStringLiteral("expires_in"), 60}});
}

} // namespace parvane::sim
