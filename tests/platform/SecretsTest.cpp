/*
 * Exercises SystemSecrets against two session buses: one whose socket is missing, and a private
 * one with a freshly unlocked keyring. The first case expects write, read and remove each to fail
 * within a shared time limit and the secret to appear in no readable file around the home folder.
 * The second starts this same test binary again under dbus-run-session, and an environment
 * variable tells the rerun to do the round trip while the outer run judges its exit code and
 * output.
 */
#include "platform/Secrets.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace parvane;

namespace {

// Points the session bus at a socket that does not exist, as on a machine without D-Bus, so
// the real keyring is never touched.
class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Copied into a string because a later setenv may invalidate the pointer from getenv. An
        // empty optional means the variable was unset, so TearDown removes it instead of leaving
        // it empty.
        savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS")
                       ? std::optional<std::string>(std::getenv("DBUS_SESSION_BUS_ADDRESS"))
                       : std::nullopt;
        setenv("DBUS_SESSION_BUS_ADDRESS", qPrintable("unix:path=" + folder.path() + "/no-bus"), 1);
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

// Searches from the parent of the home folder, hidden files included, so a file written beside the
// home is found too. Files that cannot be opened are skipped.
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

    // Covers all three calls together and is half the 20 seconds given to SystemSecrets, so a
    // single call that sat out that span would fail here.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(homeContains(secret));
}

namespace {

constexpr const char* childVariable = "PARVANE_TEST_KEYRING_CHILD";

// Runs inside a private session bus with its own unlocked Secret Service (see below).
void roundTripThroughTheSecretService() {
    SystemSecrets secrets(std::chrono::seconds(20));
    const QString service = QStringLiteral("com.parvane.account.session");
    const QString account = QStringLiteral("current");
    const auto read = [&] { return QCoro::waitFor(secrets.read(service, account)); };

    // Holds only on an empty keyring, which the temporary HOME set by the parent run provides.
    EXPECT_EQ(read().status, Secrets::Status::notFound);
    EXPECT_EQ(QCoro::waitFor(secrets.write(service, account, "first 令牌")), Secrets::Status::ok);
    EXPECT_EQ(read().data, QByteArray("first 令牌"));
    // Same service and account as before, so the write must replace the stored value.
    EXPECT_EQ(QCoro::waitFor(secrets.write(service, account, "second")), Secrets::Status::ok);
    EXPECT_EQ(read().data, QByteArray("second"));
    EXPECT_EQ(QCoro::waitFor(secrets.remove(service, account)), Secrets::Status::ok);
    EXPECT_EQ(read().status, Secrets::Status::notFound);
}

} // namespace

// The real adapter against a real Secret Service: a private D-Bus session with
// gnome-keyring-daemon, started only where both programs are installed.
TEST(SystemSecrets, RoundTripsThroughAPrivateSecretService) {
    // Must come first: otherwise the rerun would start another child of its own.
    if (qEnvironmentVariableIsSet(childVariable)) {
        roundTripThroughTheSecretService();
        return;
    }
    const QString runSession = QStandardPaths::findExecutable("dbus-run-session");
    const QString keyring = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (runSession.isEmpty() || keyring.isEmpty())
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring-daemon";

    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, "1");
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    environment.insert("HOME", runtime.path());
    environment.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The arguments after the script become $0 "sh", $1 the keyring daemon and $2 this binary.
    // Exit code 3 marks a daemon that failed to start, apart from the 1 of a failed test, and exec
    // makes the test's exit code the shell's own.
    const QString script = QStringLiteral(
        "printf pw | \"$1\" --unlock --components=secrets >/dev/null 2>&1 || exit 3; "
        "exec \"$2\" --gtest_filter=SystemSecrets.RoundTripsThroughAPrivateSecretService");
    child.start(runSession,
                {"--", "sh", "-c", script, "sh", keyring, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(60000)) << "the private keyring did not answer";
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (child.exitCode() == 3)
        GTEST_SKIP() << "gnome-keyring-daemon could not start here";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough, since a filter that matches nothing also ends with 0 but reports
    // 0 tests passed. The filter in the script must therefore follow any renaming of this test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
