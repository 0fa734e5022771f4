#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

namespace parvane::sim {

class NoticesSim;
class ServiceSim;
class SignInSim;
class SimAccounts;

/// Keeps the simulator's accounts in a file, so that a person who restarts the console
/// simulator signs in to the same account again: the account records and their tokens, the
/// addresses with their salted password hashes, and the feedback tickets. Tests leave it out
/// and keep their simulator in memory.
///
/// The file is JSON ({"format": 1, "accounts", "signIn", "notices"}), readable and writable by
/// its owner only (0600, in a 0700 folder), replaced atomically. The simulator changes its state
/// only while it answers a request, so the file is written after each answered request that
/// changed it (`save` writes what direct calls changed). A missing file starts empty; a file
/// that cannot be read is moved aside (its bytes kept under a new name) and the simulator
/// starts empty; either way `load` says so in one line for the console.
///
/// Lives on the simulator's thread.
class SimStateFile : public QObject {
    Q_OBJECT
public:
    /// Console lines: what was read, and failures to write.
    using Say = std::function<void(const QString& line)>;

    /// The parts must outlive this object; nothing is read before `load`.
    SimStateFile(QString path, ServiceSim& sim, SimAccounts& accounts, SignInSim& signIn,
                 NoticesSim& notices, Say say);

    /// Reads the file into the parts, tells the console what happened, and from then on saves
    /// after every answered request that changed the state. False when the file could not be
    /// read (the simulator then starts empty).
    bool load();
    /// Writes the state when it differs from what the file last received; false when that
    /// write failed (the console is told once, until a write succeeds again), and before a
    /// `load`, or after one whose unreadable file could not be moved aside, which writes nothing.
    bool save();

    const QString& path() const { return path_; }
    /// Where an unreadable file was moved by `load`; empty when none was.
    const QString& setAside() const { return setAside_; }

private:
    QByteArray serialized() const;
    /// Why `bytes` cannot be restored, or empty after restoring them into the parts.
    QString restore(const QByteArray& bytes);
    bool write(const QByteArray& bytes, QString& reason) const;

    QString path_;
    SimAccounts& accounts_;
    SignInSim& signIn_;
    NoticesSim& notices_;
    Say say_;
    QByteArray written_;
    QString setAside_;
    bool saving_ = false;
    bool failing_ = false;
};

} // namespace parvane::sim
