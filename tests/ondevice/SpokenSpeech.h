#pragma once

// Helpers of the tests that speak into a private PulseAudio server and listen with the real
// recognizer.
#include "platform/SynthesisReader.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

namespace parvane::support {

/// Nothing is read aloud in these tests.
class SilentReader final : public SynthesisReader {
public:
    void speak(SynthesisUtterance) override {}
    void stopSpeaking() override {}
};

/// Runs a program to its end (at most the ceiling of a wait on work); its merged output goes
/// to `output`.
inline bool runProgram(const QString& program, const QStringList& arguments, QString* output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(workCeilingMs);
    *output = QString::fromLocal8Bit(process.readAll());
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace parvane::support
