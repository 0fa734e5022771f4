#pragma once

#include <QObject>
#include <QString>
#include <chrono>

class QLocalServer;

namespace parvane {

/// One running program per data home, as desktop programs have. The first launch holds an
/// exclusive lock (flock) on "Parvane/instance.lock" in the data home for as long as it runs,
/// and listens on a local socket of its own (owner-only, in the runtime folder, named after
/// the data home). A later launch on the same data home finds the lock held, asks the running
/// program to bring its window to the front and ends, touching nothing else: two programs
/// never record into, load or compact one records folder at once. A lock whose holder is gone,
/// even killed, is free again (the kernel lets go of it with the process), so it is taken over.
///
/// Main thread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// Takes the lock of `dataHome` (the folder that "Parvane" lies in). Where the lock file
    /// cannot be made at all (a data home that cannot be written), this launch runs as the
    /// first: the program's own error lines tell of the folder.
    explicit SingleInstance(const QString& dataHome, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Whether this process is the running program (it holds the lock).
    bool first() const { return lock_ >= 0 || !locked_; }
    /// For a later launch: tells the running program to come to the front, waiting up to
    /// `patience` for it to listen (it may still be starting). Whether it was told.
    bool activateRunning(std::chrono::milliseconds patience);
    /// The local socket of the program running on `dataHome`.
    static QString socketPath(const QString& dataHome);

signals:
    /// A later launch asked this program to bring its window to the front.
    void activationRequested();

private:
    void listen();

    QString dataHome_;
    int lock_ = -1;
    /// Whether another process holds the lock.
    bool locked_ = false;
    QLocalServer* server_ = nullptr;
};

} // namespace parvane
