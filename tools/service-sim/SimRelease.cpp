#include "SimRelease.h"

#include "NoticesSim.h"
#include "UpdatesSim.h"

#include <QJsonObject>

namespace parvane::sim::SimRelease {

QString notes() {
    return QStringLiteral("模拟服务提供的测试版本，用来试用更新提示和更新窗口。\n"
                          "模擬服務提供的測試版本，用來試用更新提示和更新視窗。\n"
                          "A test release of the simulated service, for trying the update notice "
                          "and the update window.");
}

void offer(NoticesSim& notices, UpdatesSim& updates, qint64 currentBuild, bool newer,
           const QString& version) {
    const qint64 build = newer ? currentBuild + 1 : currentBuild;
    const QString text = newer ? notes() : QString();
    // The status and the feed offer the same build, so what the notice announces is what the
    // update window finds.
    updates.setRelease(build, version, text);
    notices.setReleaseStatus(QJsonObject{{QStringLiteral("build"), build},
                                         {QStringLiteral("version"), version},
                                         {QStringLiteral("notes"), text}});
}

} // namespace parvane::sim::SimRelease
