// The console simulator's saved accounts: a student who registered signs in to the same
// account after the simulator restarts, and a file that cannot be read starts it empty
// without losing the file.
#include "SimStateFile.h"

#include "NoticesSim.h"
#include "QtPrinting.h"
#include "ServiceSim.h"
#include "SignInSim.h"
#include "SimAccounts.h"
#include "support/TemporaryHome.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace parvane::sim;

namespace {

// Permissions for anyone but the owner.
constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

/// The console simulator's parts, with its accounts kept in `path`.
struct Service {
    // `file` works on the four parts by reference, so they are declared before it and outlive it.
    // `lines` is declared after `file`, so the callback may add lines only once construction is
    // over. The constructor only starts listening; each test calls load() itself, to check its
    // result.
    explicit Service(const QString& path)
        : file(path, sim, accounts, signIn, notices,
               [this](const QString& line) { lines.append(line); }) {
        EXPECT_TRUE(sim.listen());
    }

    ServiceSim sim;
    SimAccounts accounts{sim};
    SignInSim signIn{sim, accounts};
    NoticesSim notices{sim,
                       [this](const QString& token) { return accounts.accountOfToken(token); }};
    SimStateFile file;
    QStringList lines;
};

// A status of 0 means no HTTP answer came. `body` is empty when the answer was not a JSON object.
struct Reply {
    int status = 0;
    QJsonObject body;
};

class SimStateFileTest : public ::testing::Test {
protected:
    // Nothing here creates the service-sim folder. The first test relies on that to show that
    // loading alone writes nothing, and the last one puts a plain file in its place.
    QString path() const { return home.path() + "/service-sim/state.json"; }

    // Sends one request and blocks in an event loop until it has finished, so callers can write
    // their steps in sequence. A GET drops `body`, and an empty `token` leaves out the
    // Authorization header, which makes the request an anonymous one.
    Reply send(Service& service, const QByteArray& method, const QString& route,
               const QJsonObject& body = {}, const QString& token = {}) {
        QNetworkRequest request(QUrl(service.sim.apiUrl().toString() + route));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        const QByteArray bytes = method == "GET" ? QByteArray() : QJsonDocument(body).toJson();
        std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, bytes));
        QCoro::waitFor(qCoro(reply.get()).waitForFinished());
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(reply->readAll()).object()};
    }

    /// An answered image challenge, as the fields of a request body.
    QJsonObject challenge(Service& service) {
        // Only the id comes over HTTP; the answer is asked of the simulator object directly, in
        // place of a person reading the image. The id must therefore come from the same `service`
        // that will receive the request.
        const QString id = send(service, "GET", "challenge").body["id"].toString();
        return {{"challenge_id", id}, {"challenge_answer", service.signIn.challengeAnswer(id)}};
    }

    /// Asks for a code for `purpose`: its status, and the code id when one was sent.
    Reply askCode(Service& service, const QString& purpose) {
        QJsonObject body = challenge(service);
        body["email"] = email;
        body["purpose"] = purpose;
        return send(service, "POST", "code", body);
    }

    /// Registers `email` with `password` the way the application does: the session token.
    QString registerAccount(Service& service) {
        // Three requests, each needing something from the one before: the code id and the mailed
        // code go into code/verify, whose verification token goes into register/complete. The
        // checks in here do not stop the test, so a failed step shows up as an empty token, which
        // callers test for.
        const Reply sent = askCode(service, "register");
        EXPECT_EQ(sent.status, 200);
        const Reply proof = send(service, "POST", "code/verify",
                                 {{"email", email},
                                  {"code_id", sent.body["code_id"]},
                                  {"code", service.signIn.lastMail(email).code},
                                  {"purpose", "register"}});
        const Reply done = send(service, "POST", "register/complete",
                                {{"email", email},
                                 {"verification_token", proof.body["verification_token"]},
                                 {"password", password},
                                 {"confirm_password", password}});
        EXPECT_EQ(done.status, 200);
        return done.body["token"].toString();
    }

    Reply passwordLogin(Service& service, const QString& typed) {
        // A new challenge is fetched for each attempt, so a wrong password and a right one are
        // both sent with a correct challenge answer. A 401 is then about the password.
        QJsonObject body = challenge(service);
        body["email"] = email;
        body["password"] = typed;
        return send(service, "POST", "login/password", body);
    }

    // A missing file and an empty one both give empty bytes; tests that care about the difference
    // ask QFile::exists.
    QByteArray fileBytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Bytes that do not parse give an empty object, so looking up a value in it yields an empty
    // string and the comparison fails without a crash.
    QJsonObject savedState() const { return QJsonDocument::fromJson(fileBytes()).object(); }

    // One folder per test, shared by every Service the test makes: this is what lets a second
    // Service find the state of the first.
    parvane::support::TemporaryHome home;
    QNetworkAccessManager network;
    const QString email = "mina@school.edu";
    const QString password = "lesson2024";
};

} // namespace

TEST_F(SimStateFileTest, ARegisteredStudentSignsInToTheSameAccountAfterARestart) {
    // Declared outside the block because both must outlive the first simulator: they are what the
    // second one is compared with.
    QString token, id;
    {
        // The block is the restart: `first` is destroyed at its end, so what `second` knows can
        // come only from the file.
        Service first(path());
        // A missing file is a normal first start, so load() succeeds, unlike for a file that
        // exists but cannot be read.
        ASSERT_TRUE(first.file.load());
        ASSERT_EQ(first.lines.size(), 1);
        EXPECT_TRUE(first.lines[0].contains("starting empty")) << first.lines[0].toStdString();
        EXPECT_FALSE(QFile::exists(path())) << "nothing is written before something changes";

        token = registerAccount(first);
        ASSERT_FALSE(token.isEmpty());
        id = first.signIn.accountOf(email);
        EXPECT_EQ(send(first, "PATCH", "me", {{"nickname", "Mina"}}, token).status, 200);
        EXPECT_EQ(send(first, "POST", "feedback",
                       {{"title", "Captions"},
                        {"message", "They lag."},
                        {"category", "bug"},
                        {"app_version", "1"},
                        {"os_version", "Debian 12"}},
                       token)
                      .status,
                  200);
    }

    // The file as another program finds it: owner-only, JSON, without the password itself.
    ASSERT_TRUE(QFile::exists(path()));
    EXPECT_FALSE(QFile::permissions(path()) & others);
    EXPECT_TRUE(QFile::permissions(path()) & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFile::permissions(QFileInfo(path()).absolutePath()) & others)
        << "the folder is the owner's alone";
    // The search runs over the raw bytes, not the parsed object, so the password would be found
    // under any key.
    const QByteArray raw = fileBytes();
    EXPECT_FALSE(raw.contains(password.toUtf8()));
    const QJsonObject saved = QJsonDocument::fromJson(raw).object();
    EXPECT_EQ(saved["format"].toInt(), 1);
    EXPECT_EQ(saved["accounts"]["users"].toArray().size(), 1);
    EXPECT_EQ(saved["accounts"]["users"][0]["id"].toString(), id);
    // `tokens` maps each session token to its account id, so the token itself is the key looked up
    // here.
    EXPECT_EQ(saved["accounts"]["tokens"][token].toString(), id);
    EXPECT_EQ(saved["signIn"]["credentials"][0]["email"].toString(), email);

    Service second(path());
    ASSERT_TRUE(second.file.load());
    // value(0) gives an empty string if nothing was told, so the check fails where lines[0] would
    // be out of range.
    EXPECT_TRUE(second.lines.value(0).contains("Read 1 saved account"))
        << second.lines.value(0).toStdString();
    // The session the application kept still signs in, with the profile it changed.
    const Reply me = send(second, "GET", "me", {}, token);
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body["id"].toString(), id);
    EXPECT_EQ(me.body["nickname"].toString(), "Mina");
    // The right password signs in to the same account; a wrong one is still refused.
    const Reply signedIn = passwordLogin(second, password);
    EXPECT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.body["user"]["id"].toString(), id);
    EXPECT_EQ(passwordLogin(second, "wrong2024").status, 401);
    // The address is known to code sign-in and taken for registration.
    EXPECT_EQ(askCode(second, "login").status, 200);
    // A login code has just been sent to this address. Without the wait between codes, the next
    // answer is about the address being taken (409) and not about asking again too soon.
    second.signIn.setResendAfter(0);
    EXPECT_EQ(askCode(second, "register").status, 409);
    EXPECT_EQ(send(second, "GET", "feedback", {}, token).body["total"].toInt(), 1);
    // The new sign-in's token is saved too.
    const QString newer = signedIn.body["token"].toString();
    // Read while `second` is still running, so the new token must have been saved at sign-in and
    // not at shutdown.
    const QJsonObject again = savedState();
    EXPECT_EQ(again["accounts"]["tokens"][newer].toString(), id);
}

TEST_F(SimStateFileTest, AnUnreadableFileIsMovedAsideAndTheSimulatorStartsEmpty) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A well-formed credential that belongs to account "A". The last case pairs it with a user
    // list holding only "B", so the link between the two is what is wrong there.
    const QByteArray credential =
        R"({"email":"mina@school.edu","account":"A","salt":"c2FsdA==","hash":")" +
        QByteArray(32, 'h').toBase64() + R"("})";
    const QByteArray users = R"({"users":[{"id":"A"}],"tokens":{}})";
    const QByteArray notices = R"({"tickets":[],"unread":{}})";
    // The cases go from bytes that are not JSON to complete documents with one bad value. In the
    // last three, format 1 and all the parts are present, so the file is refused for the user, the
    // hash or the account link alone.
    const Case cases[] = {
        {"empty", ""},
        {"cut short", R"({"format":1,"accounts":{"users":[)"},
        {"a list", "[]"},
        {"another format", R"({"format":2})"},
        {"a part missing", R"({"format":1,"accounts":)" + users + "}"},
        {"a user without id",
         R"({"format":1,"accounts":{"users":[{}],"tokens":{}},"signIn":{"credentials":[],"issued":{}},"notices":)" +
             notices + "}"},
        {"a hash that is not base64",
         R"({"format":1,"accounts":)" + users +
             R"(,"signIn":{"credentials":[{"email":"mina@school.edu","account":"A","salt":"c2FsdA==","hash":"#"}],"issued":{}},"notices":)" +
             notices + "}"},
        {"an address of no account",
         R"({"format":1,"accounts":{"users":[{"id":"B"}],"tokens":{}},"signIn":{"credentials":[)" +
             credential + R"(],"issued":{}},"notices":)" + notices + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the saved state and the set-aside file of the previous case, so each case finds
        // only its own bytes.
        QDir(QFileInfo(path()).absolutePath()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing writes out the buffered bytes; load() must not read the file before that.
        file.close();

        Service service(path());
        EXPECT_FALSE(service.file.load());
        ASSERT_EQ(service.lines.size(), 1);
        EXPECT_TRUE(service.lines[0].contains("cannot be read")) << service.lines[0].toStdString();
        EXPECT_TRUE(service.lines[0].contains("starting empty")) << service.lines[0].toStdString();
        // A refused file leaves nothing half loaded. In the last case user "B" is valid on its
        // own, yet no account may remain once the credential is rejected.
        EXPECT_TRUE(service.accounts.accountIds().isEmpty());
        EXPECT_TRUE(service.signIn.accountOf(email).isEmpty());
        // The bytes are kept, under the name the console gave.
        ASSERT_FALSE(service.file.setAside().isEmpty());
        EXPECT_TRUE(service.lines[0].contains(service.file.setAside()));
        QFile aside(service.file.setAside());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), c.bytes);
        // The file is moved and not copied, which frees the original name for the new state saved
        // below.
        EXPECT_FALSE(QFile::exists(path()));

        // The empty simulator works, and keeps what is made now.
        EXPECT_EQ(askCode(service, "login").status, 404);
        EXPECT_FALSE(registerAccount(service).isEmpty());
        const QJsonObject saved = savedState();
        EXPECT_EQ(saved["signIn"]["credentials"][0]["email"].toString(), email);
    }
}

TEST_F(SimStateFileTest, AFolderThatCannotBeMadeIsToldOnceAndTheSimulatorGoesOn) {
    // The state file's folder is a plain file: no write can succeed.
    QFile blocker(home.path() + "/service-sim");
    // A plain file under the folder's name stops the folder from being made whatever the user's
    // permissions are, so the test does not depend on who runs it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Service service(path());
    // There is no state file to read below a plain file, so this counts as a first start and
    // load() succeeds.
    ASSERT_TRUE(service.file.load());
    const QString token = registerAccount(service);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(send(service, "PATCH", "me", {{"nickname", "Mina"}}, token).status, 200);
    // One line from load() and one about saving. Registration and the nickname change both alter
    // the state, but the failure is told a single time.
    ASSERT_EQ(service.lines.size(), 2);
    EXPECT_TRUE(service.lines[1].contains("could not be saved")) << service.lines[1].toStdString();
    EXPECT_EQ(passwordLogin(service, password).status, 200) << "the accounts stay in memory";
}
