#include "workspace/SystemReason.h"

#include "workspace/InterfaceText.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace parvane::SystemReason {
namespace {

QString systemText(int number) {
    char buffer[256] = {};
    // The GNU form returns the text, which may or may not be the buffer.
    return QString::fromLocal8Bit(strerror_r(number, buffer, sizeof buffer));
}

// The interface's words for a common reason; empty for any other.
QString worded(int number) {
    switch (number) {
    case ENOSPC:
    case EDQUOT:
        return L("磁盘空间不足");
    case EACCES:
    case EPERM:
        return L("没有权限");
    case EROFS:
        return L("磁盘是只读的");
    case EISDIR:
        return L("这是一个文件夹");
    case ENOENT:
        return L("找不到文件或文件夹");
    case ELOOP:
        return L("这是一个符号链接");
    case EWOULDBLOCK:
        // A lock another writer holds: the file is in use, not broken.
        return L("另一个程序正在写入");
    default:
        return {};
    }
}

} // namespace

QString of(int errorNumber) {
    const QString system = systemText(errorNumber);
    const QString words = worded(errorNumber);
    if (words.isEmpty())
        return system;
    // A link refused in a file's own place: the system's text ("too many levels of symbolic
    // links") would only mislead.
    if (errorNumber == ELOOP)
        return words;
    return L("{0}（{1}）", words, system);
}

QString ofText(const QString& text) {
    static constexpr std::array common = {ENOSPC, EDQUOT, EACCES, EPERM,      EROFS,
                                          EISDIR, ENOENT, ELOOP,  EWOULDBLOCK};
    for (const int number : common)
        if (text == systemText(number))
            return of(number);
    return text;
}

} // namespace parvane::SystemReason
