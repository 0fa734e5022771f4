/*
 * Turns an ArchiveError into a sentence for the user, in Chinese or English, and rewrites the path
 * an error carries. The kind picks the sentence first; a file system error goes on to a second
 * choice by operation, which adds the system's reason for the error number. Both methods leave the
 * error they are called on unchanged.
 */
#include "account/ArchiveError.h"

#include "workspace/InterfaceText.h"
#include "workspace/SystemReason.h"

namespace parvane {
namespace {

// Works on its own copy of the template. A sentence without "{1}" can be given an empty reason.
QString fill(QString text, const QString& path, const QString& reason) {
    return text.replace(QLatin1String("{0}"), path).replace(QLatin1String("{1}"), reason);
}

} // namespace

ArchiveError ArchiveError::relocated(const QString& from, const QString& to) const {
    ArchiveError moved = *this;
    // The added slash keeps sibling names apart: with from "/a/tmp" and to "/a/box",
    // "/a/tmp/x.json" keeps its tail "/x.json" and becomes "/a/box/x.json", while "/a/tmp2/x.json"
    // is left alone.
    if (path_ == from)
        moved.path_ = to;
    else if (path_.startsWith(from + QLatin1Char('/')))
        moved.path_ = to + path_.mid(from.size());
    return moved;
}

QString ArchiveError::description() const {
    switch (kind_) {
    case Kind::invalid:
        return A(QStringLiteral("资料文件无效、过大或版本不兼容。原有资料未被覆盖。"),
                 QStringLiteral("The archive is invalid, too large or incompatible. Existing "
                                "data has not been overwritten."));
    case Kind::notJson:
        return fill(A(QStringLiteral("“{0}”不是有效的 JSON 文件。"),
                      QStringLiteral("“{0}” is not a valid JSON file.")),
                    path_, {});
    case Kind::notLesson:
        return fill(A(QStringLiteral("“{0}”不是可读的课堂记录。"),
                      QStringLiteral("“{0}” is not a readable lesson record.")),
                    path_, {});
    case Kind::preferences:
        return A(QStringLiteral("无法保存偏好设置。原有资料已恢复。"),
                 QStringLiteral("Could not save the preferences. Your previous data has been "
                                "restored."));
    case Kind::busy:
        return A(QStringLiteral("请先停止实时同传，再迁移本机数据。"),
                 QStringLiteral("Stop the live session before moving local data."));
    // Leaves the switch instead of returning, because this kind alone needs the operation and the
    // error number handled below.
    case Kind::fileSystem:
        break;
    }
    const QString reason = SystemReason::of(errorNumber_);
    switch (operation_) {
    case Operation::read:
        return fill(
            A(QStringLiteral("无法读取“{0}”：{1}"), QStringLiteral("Could not read “{0}”: {1}")),
            path_, reason);
    case Operation::write:
        return fill(
            A(QStringLiteral("无法写入“{0}”：{1}"), QStringLiteral("Could not write “{0}”: {1}")),
            path_, reason);
    case Operation::createFolder:
        return fill(A(QStringLiteral("无法创建文件夹“{0}”：{1}"),
                      QStringLiteral("Could not create the folder “{0}”: {1}")),
                    path_, reason);
    case Operation::copy:
        return fill(
            A(QStringLiteral("无法复制“{0}”：{1}"), QStringLiteral("Could not copy “{0}”: {1}")),
            path_, reason);
    case Operation::move:
        return fill(
            A(QStringLiteral("无法移动“{0}”：{1}"), QStringLiteral("Could not move “{0}”: {1}")),
            path_, reason);
    case Operation::remove:
        return fill(
            A(QStringLiteral("无法删除“{0}”：{1}"), QStringLiteral("Could not remove “{0}”: {1}")),
            path_, reason);
    case Operation::permissions:
        return fill(A(QStringLiteral("无法设置“{0}”的权限：{1}"),
                      QStringLiteral("Could not set the permissions of “{0}”: {1}")),
                    path_, reason);
    case Operation::inspect:
        return fill(
            A(QStringLiteral("无法检查“{0}”：{1}"), QStringLiteral("Could not inspect “{0}”: {1}")),
            path_, reason);
    }
    // Reached only if operation_ holds none of the enumerators. With no default label, a compiler
    // can warn when a new operation has no sentence.
    return {};
}

} // namespace parvane
