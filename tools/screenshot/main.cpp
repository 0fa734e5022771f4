// parvane-screenshot FILE.png: starts the service simulator in this process, opens the
// application's window against it, signs a sample student in through the sign-in screen's own
// model (the simulator gives the image answer and the mailed code) and saves the main window.
#include "AISim.h"
#include "NoticesSim.h"
#include "RelaySim.h"
#include "ServiceSim.h"
#include "SignInSim.h"
#include "SimAccounts.h"
#include "UpdatesSim.h"
#include "account/views/SignInView.h"
#include "app/AccountRoot.h"
#include "app/Tallowmere.h"
#include "platform/DetachedTask.h"

#include <QApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QPixmap>
#include <cstdio>
#include <functional>

using namespace parvane;

namespace {

// Runs the event loop until `done` holds; false after `milliseconds`.
bool waitUntil(const std::function<bool()>& done, int milliseconds) {
    // The condition is tested before the deadline in each round, so one that comes true during the
    // last slice still counts. Events are processed between tests because the window and the
    // simulators live in this process and a blocking wait would stop their work.
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Its condition never holds, so the event loop runs for the full time and the result carries no
// meaning.
void settle(int milliseconds) {
    waitUntil([] { return false; }, milliseconds);
}

// Starts the step without making main a coroutine. Nothing is returned to wait on, so main follows
// the progress through login.step(), login.busy() and the root's content.
DetachedTask advance(AccountLogin& login) {
    co_await login.advance();
}

int fail(const char* what) {
    std::fprintf(stderr, "parvane-screenshot: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parvane"));
    if (argc != 2)
        return fail("usage: parvane-screenshot FILE.png");

    // Declared before the simulators that take it or `accounts` by reference, so it is destroyed
    // after them.
    sim::ServiceSim service;
    sim::SimAccounts accounts(service);
    sim::SignInSim signIn(service, accounts);
    const auto accountOf = [&accounts](const QString& token) {
        return accounts.accountOfToken(token);
    };
    sim::NoticesSim notices(service, accountOf);
    sim::AISim ai(service, accountOf);
    sim::UpdatesSim updates(service);
    sim::RelaySim relay(accounts);
    if (!service.listen() || !relay.listen())
        return fail("the service simulator could not listen on 127.0.0.1");
    // The addresses are known once both simulators listen, and they must be in the environment
    // before the window is made and the client looks for its service.
    qputenv("PARVANE_SERVICE_URL", service.apiUrl().toString().toUtf8());
    qputenv("PARVANE_RELAY_URL", relay.url().toString().toUtf8());

    const QString email = QStringLiteral("mina@example.org");
    signIn.addAccount(email, QStringLiteral("lesson2026"),
                      QJsonObject{{QStringLiteral("nickname"), QStringLiteral("Mina")}});

    std::unique_ptr<QWidget> window = Tallowmere::makeWindow();
    AccountRoot* root = Tallowmere::root(window.get());
    window->show();
    if (!waitUntil([&] { return root->content() == AccountRoot::Content::signIn; }, 20000))
        return fail("the sign-in screen did not come");
    auto* view = qobject_cast<SignInView*>(root->signInView());
    if (!view)
        return fail("no sign-in screen");
    AccountLogin& login = view->login();
    login.setEmail(email);
    login.codeSignIn();
    // Both parts are needed: the challenge must be there for its answer to be looked up, and the
    // model must be idle before the next step starts.
    if (!waitUntil([&] { return login.challenge() && !login.busy(); }, 20000))
        return fail("the image challenge did not load");
    // The answer is looked up by the id of the challenge issued last, so no other challenge may be
    // requested in between.
    login.setHuman(signIn.challengeAnswer(signIn.lastChallengeId()));
    advance(login);
    if (!waitUntil([&] { return login.step() == LoginStep::code && !login.busy(); }, 20000))
        return fail("no code was mailed");
    login.setCode(signIn.lastMail(email).code);
    advance(login);
    if (!waitUntil([&] { return root->content() == AccountRoot::Content::main; }, 20000))
        return fail("the sign-in did not finish (is a keyring running?)");
    // The pages load their records and notices, and the window draws them.
    settle(2500);
    // The path comes in the system's 8-bit encoding, and QPixmap picks the image format from the
    // file's suffix.
    if (!window->grab().save(QString::fromLocal8Bit(argv[1])))
        return fail("the picture could not be saved");
    std::printf("saved %s\n", argv[1]);
    return 0;
}
