// Takes the main thread's shared network manager, makes one request with it (which starts the
// manager's own HTTP thread), waits for the answer and returns, so that the application object
// is destroyed with the manager still there. Prints when the manager goes: "gone with the
// application alive" or "gone after the application".
#include "platform/SharedNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <cstdio>

using namespace parvane;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QNetworkAccessManager& manager = sharedNetwork();
    if (&manager != &sharedNetwork())
        return 2;
    QObject::connect(&manager, &QObject::destroyed, [] {
        std::printf("gone %s\n", QCoreApplication::instance() ? "with the application alive"
                                                              : "after the application");
        std::fflush(stdout);
    });
    // A port that refuses at once: the request ends quickly, with its thread started.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    QNetworkReply* reply =
        manager.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))));
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    return 0;
}
