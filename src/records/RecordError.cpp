/*
 * Words a record failure for the user from its kind, the last part of its path and, where one was
 * kept, the system's reason.
 */
#include "records/RecordError.h"

#include "workspace/InterfaceText.h"

#include <QFileInfo>

namespace parvane {

QString RecordError::description() const {
    // A path ending in "/" has an empty file name, so the whole path is shown instead.
    const QString name =
        QFileInfo(path_).fileName().isEmpty() ? path_ : QFileInfo(path_).fileName();
    switch (kind_) {
    case Kind::noSuchFile:
        return L("找不到文件“{0}”。", name);
    case Kind::readFailed:
        // Without a reason, the shorter sentence avoids a dangling colon.
        return reason_.isEmpty() ? L("无法读取文件“{0}”。", name)
                                 : L("无法读取文件“{0}”：{1}", name, reason_);
    case Kind::corruptFile:
        return L("文件“{0}”已损坏，或不是能读取的格式。", name);
    case Kind::writeFailed:
        return reason_.isEmpty() ? L("无法保存文件“{0}”。", name)
                                 : L("无法保存文件“{0}”：{1}", name, reason_);
    case Kind::folderFailed:
        return reason_.isEmpty() ? L("无法创建文件夹“{0}”。", name)
                                 : L("无法创建文件夹“{0}”：{1}", name, reason_);
    case Kind::listFailed:
        return reason_.isEmpty() ? L("无法读取文件夹“{0}”的内容。", name)
                                 : L("无法读取文件夹“{0}”的内容：{1}", name, reason_);
    }
    // Reached only when `kind_` matches no case.
    return name;
}

} // namespace parvane
