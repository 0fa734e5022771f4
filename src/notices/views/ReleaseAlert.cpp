/*
 * Shows the release notice as a message box and reports the user's answer back to ReleaseNotices.
 * The owner drives it through update(), which opens at most one alert or removes it without
 * recording a dismissal. An answer by the user goes through the finished handler, which calls
 * dismiss() and may then open the update window.
 */
#include "notices/views/ReleaseAlert.h"

#include "notices/ReleaseNotices.h"
#include "notices/views/UpdateWindow.h"
#include "workspace/InterfaceText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace parvane {

ReleaseAlert::ReleaseAlert(ReleaseNotices& notices, QWidget* host)
    : QObject(host), notices_(notices), host_(host) {}

void ReleaseAlert::update(bool wanted) {
    if (!wanted) {
        // Taken away by the window (a session began): not a dismissal by the user.
        if (alert_) {
            // Disconnecting first keeps the removal from reaching the handler that calls
            // dismiss(). The pointer is cleared by hand because deleteLater() acts later, and
            // update(true) could come before that.
            disconnect(alert_, nullptr, this, nullptr);
            alert_->deleteLater();
            alert_ = nullptr;
        }
        return;
    }
    if (alert_)
        return;
    auto* alert = new QMessageBox(host_);
    alert->setObjectName(QStringLiteral("releaseAlert"));
    alert->setWindowTitle(LL(QStringLiteral("Parvane")));
    alert->setIcon(QMessageBox::Information);
    alert->setTextFormat(Qt::PlainText);
    alert->setText(notices_.title());
    alert->setInformativeText(notices_.message());
    // Service text is shown as it stands, never as markup.
    if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    QPushButton* update = nullptr;
    if (notices_.hasUpdate()) {
        update = alert->addButton(A(QStringLiteral("查看并更新"), QStringLiteral("View update")),
                                  QMessageBox::AcceptRole);
        update->setObjectName(QStringLiteral("releaseAlertUpdate"));
    }
    QPushButton* gotIt = alert->addButton(A(QStringLiteral("知道了"), QStringLiteral("Got it")),
                                          QMessageBox::RejectRole);
    alert->setDefaultButton(update ? update : gotIt);
    alert->setEscapeButton(gotIt);
    connect(alert, &QMessageBox::finished, this, [this, alert, update] {
        // Cleared before dismiss(), whose presentChanged signal may lead back to update(false);
        // that call then finds no alert to remove.
        if (alert_ == alert)
            alert_ = nullptr;
        alert->deleteLater();
        notices_.dismiss();
        // The box still exists here, as its deletion waits for the event loop, so the clicked
        // button can be read.
        if (update && alert->clickedButton() == update)
            UpdateWindow::checkForUpdates(host_);
    });
    alert_ = alert;
    alert->open();
}

void ReleaseAlert::relabel() {
    if (!alert_)
        return;
    alert_->setText(notices_.title());
    alert_->setInformativeText(notices_.message());
}

} // namespace parvane
