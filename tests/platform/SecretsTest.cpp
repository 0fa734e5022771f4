#include "platform/Secrets.h"

#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace parvane;

namespace {

// Points the session bus at a socket that does not exist, as on a machine without D-Bus, so
// the real keyring is never touched.
class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS")
                       ? std::optional<std::string>(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
                       : std::nullopt;
        setenv("DBUS_SESSION_BUS_ADDRESS", qPrintable("unix:path=" + folder.path() + "/no-bus"),
               1);
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (savedBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    QTemporaryDir folder;
    std::optional<std::string> savedBus;
};

bool homeContains(const QByteArray& secret) {
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + "/..";
    QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            return true;
    }
    return false;
}

} // namespace

TEST_F(NoSecretService, SystemSecretsFailQuicklyAndNeverFallBackToAFile) {
    SystemSecrets secrets(std::chrono::seconds(20));
    const QByteArray secret = "plain-token-that-must-not-be-written";
    QElapsedTimer timer;
    timer.start();

    const Secrets::Status written = QCoro::waitFor(
        secrets.write(QStringLiteral("com.parvane.test"), QStringLiteral("current"), secret));
    EXPECT_NE(written, Secrets::Status::ok);
    const Secrets::ReadResult read =
        QCoro::waitFor(secrets.read(QStringLiteral("com.parvane.test"), QStringLiteral("current")));
    EXPECT_NE(read.status, Secrets::Status::ok);
    EXPECT_TRUE(read.data.isEmpty());
    const Secrets::Status removed = QCoro::waitFor(
        secrets.remove(QStringLiteral("com.parvane.test"), QStringLiteral("current")));
    EXPECT_NE(removed, Secrets::Status::ok);

    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(homeContains(secret));
}
