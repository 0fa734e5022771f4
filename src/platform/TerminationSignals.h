#pragma once

#include <QObject>

class QSocketNotifier;

namespace parvane {

/// The signals by which a program is asked to end (SIGTERM from a session or a service
/// manager, SIGINT from a terminal's Ctrl-C, SIGHUP when the terminal goes) turned into a Qt
/// signal on the thread that made the object, so that the program can end as its window's
/// close ends it, not at once. The handler only writes a byte to a pipe that a socket notifier
/// reads. For as long as the object lives; the earlier handling of the three signals comes
/// back when it goes. One object at a time.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    /// Whether the handlers are in place (a pipe could be made).
    bool active() const { return notifier_ != nullptr; }

signals:
    /// One of the signals came (once for several that came together).
    void requested();

private:
    void drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace parvane
