/*
 * Gives each thread one lazily created network manager: the application's own thread uses one tied
 * to the application object, other threads a thread-local one.
 */
#include "platform/SharedNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <memory>

namespace parvane {
namespace {

QPointer<QNetworkAccessManager>& mainManager() {
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

// Called by the application's destructor before the application is gone.
void dropMainManager() {
    delete mainManager().data();
}

} // namespace

QNetworkAccessManager& sharedNetwork() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QPointer<QNetworkAccessManager>& manager = mainManager();
        // The pointer clears itself when the manager is deleted, so a later application object
        // gets a new manager and its own post routine.
        if (!manager) {
            manager = new QNetworkAccessManager(app);
            qAddPostRoutine(dropMainManager);
        }
        return *manager;
    }
    // Also serves callers when no application object exists.
    thread_local std::unique_ptr<QNetworkAccessManager> local;
    if (!local)
        local = std::make_unique<QNetworkAccessManager>();
    return *local;
}

} // namespace parvane
