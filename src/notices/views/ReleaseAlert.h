#pragma once

#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace parvane {

class ReleaseNotices;

/// The release-notice alert of a main window: the notices' title and message, shown as plain
/// text, with "查看并更新" when an update is offered and "知道了". Either answer dismisses the
/// notice; "查看并更新" also opens the update window. The alert is parented to the window it is
/// shown over, so it goes with that window. Main thread only.
class ReleaseAlert : public QObject {
    Q_OBJECT
public:
    /// `host`: the window the alert is shown over; it also owns this object.
    ReleaseAlert(ReleaseNotices& notices, QWidget* host);

    /// Opens the alert when `wanted` and it is not open; takes it away when not wanted (the
    /// window took it away, a session began: not a dismissal by the user).
    void update(bool wanted);
    /// Gives the open alert the notices' texts again (in the interface language of now).
    void relabel();
    /// The alert while it is shown.
    QMessageBox* alert() const { return alert_; }

private:
    ReleaseNotices& notices_;
    QWidget* host_;
    QPointer<QMessageBox> alert_;
};

} // namespace parvane
