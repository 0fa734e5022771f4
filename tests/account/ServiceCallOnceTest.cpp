// A service call reaches the server at most once: when the connection closes after the server
// has read the request, the call fails as a broken connection and nothing is sent again.
#include "QtPrinting.h"
#include "account/AccountAPI.h"
#include "account/ServiceConfig.h"
#include "notices/ReleaseNotices.h"
#include "platform/UpdateConfig.h"
#include "support/ServiceSimFixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace parvane;
using parvane::support::ServiceSimFixture;

namespace {

// Counts the requests it reads. A GET is answered and its connection kept alive; the first
// request of any other method is read whole and its connection dropped without a reply.
class DroppingServer : public QObject {
public:
    DroppingServer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { read(socket); });
            }
        });
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = pending[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer.left(end);
            qsizetype length = 0;
            for (const QByteArray& line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer.size() < end + 4 + length)
                return;
            buffer.remove(0, end + 4 + length);
            const QByteArray method = head.left(head.indexOf(' '));
            methods.append(method);
            if (method == "GET") {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "Connection: keep-alive\r\nContent-Length: 2\r\n\r\n{}");
            } else {
                socket->disconnectFromHost();
                socket->abort();
                return;
            }
        }
    }

    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/api/").arg(server.serverPort());
    }

    QTcpServer server;
    QMap<QTcpSocket*, QByteArray> pending;
    QList<QByteArray> methods;
    int connections = 0;
};

class ServiceCallOnce : public ServiceSimFixture {
protected:
    ServiceCallOnce() {
        ServiceConfig changed = config;
        changed.serviceUrl = dropping.url();
        setConfig(changed);
    }
    DroppingServer dropping;
};

} // namespace

TEST_F(ServiceCallOnce, AWriteOnADroppedConnectionIsSentOnceAndFails) {
    struct Case {
        const char* name;
        QByteArray method;
        bool afterKeptAliveGet; // the write goes on a connection an earlier GET left open
    };
    const Case cases[] = {
        {"POST on a new connection", "POST", false},
        {"POST on a kept-alive connection", "POST", true},
        {"PATCH on a kept-alive connection", "PATCH", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropping.methods.clear();
        if (c.afterKeptAliveGet) {
            const QString path = QStringLiteral("me");
            const auto got = await(AccountAPI::send(path, "GET", std::nullopt, std::nullopt, {}));
            ASSERT_TRUE(got) << got.error().description().toStdString();
        }
        const QString path = QStringLiteral("code");
        const QJsonObject body{{QStringLiteral("email"), QStringLiteral("mina@example.org")}};
        const auto sent = await(AccountAPI::send(path, c.method, std::nullopt, body, {}));
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().kind(), ServiceError::Kind::connection);
        // Let a second send, if one were made, arrive before counting.
        QTest::qWait(300);
        EXPECT_EQ(dropping.methods.count(c.method), 1) << "the write reached the server once";
    }
}

TEST(BuildNumber, TheBuildCountsItselfAsTheBuildItTellsTheService) {
    // The process was started without PARVANE_BUILD_NUMBER in its environment.
    if (qEnvironmentVariableIsSet("PARVANE_BUILD_NUMBER"))
        GTEST_SKIP() << "PARVANE_BUILD_NUMBER is set in this environment";
    ServiceConfig::overrideForTesting(std::nullopt);
    UpdateConfig::overrideForTesting(std::nullopt);
    const QString configured = QString::fromUtf8(PARVANE_BUILD_NUMBER_SETTING);
    // A build without a number of its own is build 36, the protocol's fallback, everywhere.
    const QString expected = configured.isEmpty() ? QStringLiteral("36") : configured;
    EXPECT_EQ(ServiceConfig::fromBuild().buildNumber, expected);
    EXPECT_EQ(AccountAPI::buildNumber(), expected);
    EXPECT_EQ(ReleaseNotices::currentBuild(), expected.toLongLong());
    EXPECT_EQ(UpdateConfig::fromBuild().currentBuild, expected.toLongLong());
}
