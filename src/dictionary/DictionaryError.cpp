/*
 * Gives the user's sentence for each error kind; `unreadable` leaves the switch for the final
 * return, so every path yields a text.
 */
#include "dictionary/DictionaryError.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString DictionaryError::description() const {
    switch (kind) {
    case Kind::cancelled:
        return L("查词已取消。");
    case Kind::missing:
        return L("找不到本机词库文件。");
    case Kind::corrupt:
        return L("本机词库文件已损坏或格式不符。");
    case Kind::unreadable:
        break;
    }
    return L("无法读取本机词库文件。");
}

} // namespace parvane
