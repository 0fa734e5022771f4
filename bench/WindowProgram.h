#pragma once

// What the benchmarks that run the main window in child processes share: the window of a
// signed-in account as the root view shows it, the environment of a temporary home for a
// child, the on-device session they run, and the kernel's figures of a process from /proc.
#include "account/AccountSession.h"
#include "app/ContentView.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <optional>

namespace parvane::bench {

/// The main window of `account`, as the root view shows it (not yet shown).
struct MainWindow {
    AccountSession session;
    QWidget frame;
    ContentView* view = nullptr;
    explicit MainWindow(const QString& account) {
        AccountWorkspace::configure(account);
        frame.setObjectName(QStringLiteral("captions"));
        frame.setWindowTitle(QStringLiteral("Parvane"));
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ContentView(session, &frame);
        layout->addWidget(view);
        frame.resize(1040, 720);
    }
};

/// The account's choice of an on-device session listening to the microphone, English into
/// Spanish (a pair this machine's pocketsphinx and Apertium serve).
inline void chooseOnDeviceEnglishToSpanish() {
    Defaults store = AccountWorkspace::defaults();
    Preferences::write(store, Preferences::translationEngine, QStringLiteral("local"));
    Preferences::write(store, Preferences::sourceLanguage, QStringLiteral("en-US"));
    Preferences::write(store, Preferences::targetLanguage, QStringLiteral("es"));
    Preferences::write(store, Preferences::captureMicrophone, true);
    Preferences::write(store, Preferences::captureSystemAudio, false);
}

/// Runs a command-line tool (espeak-ng, sox) to its end, for at most 20 s; whether it ran and
/// succeeded.
inline bool runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

/// Records one spoken English sentence into `folder` as 16 kHz mono WAV with a little silence
/// around it (espeak-ng, then sox) and gives its path; none, after saying so on the error
/// output, when either tool is missing or fails.
inline std::optional<QString> spokenSentence(const QString& folder) {
    const QString spoken = folder + QStringLiteral("/spoken.wav");
    const QString speech = folder + QStringLiteral("/speech.wav");
    if (!runTool(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-w"), spoken,
                  QStringLiteral("today we look at how plants make their food from light")}) ||
        !runTool(QStringLiteral("sox"),
                 {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                  QStringLiteral("1"), speech, QStringLiteral("pad"), QStringLiteral("0.3"),
                  QStringLiteral("0.5")})) {
        std::fprintf(stderr, "espeak-ng and sox are needed\n");
        return std::nullopt;
    }
    return speech;
}

/// The environment of a child whose home, data, configuration and cache folders lie in
/// `home`; without an X server it draws offscreen.
inline QProcessEnvironment homeEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    if (!environment.contains(QStringLiteral("DISPLAY")) &&
        !environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

/// The fields of /proc/`process`/stat after the command name (which ends at the last ')'),
/// so that field N of the kernel's list is at N - 3; empty when it cannot be read.
inline QList<QByteArray> processStat(const QString& process = QStringLiteral("self")) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

/// The resident memory of a process in KiB; -1 when it cannot be read.
inline long residentKiB(const QString& process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace parvane::bench
