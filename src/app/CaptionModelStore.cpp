/*
 * Builds the model lazily; its folder is taken from the workspace root once, at the first call.
 */
#include "app/CaptionModelStore.h"

#include "workspace/AccountWorkspace.h"

#include <QDir>

namespace parvane {

CaptionModel& CaptionModelStore::model() {
    if (!model_)
        model_ = std::make_unique<CaptionModel>(
            QDir(AccountWorkspace::root()).filePath(QStringLiteral("字幕记录")));
    return *model_;
}

} // namespace parvane
