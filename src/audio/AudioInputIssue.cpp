/*
 * Picks the text for a capture error by its kind; only the `system` text carries the sound
 * server's code.
 */
#include "audio/AudioInputIssue.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString AudioInputIssue::description() const {
    switch (kind_) {
    case Kind::system:
        return L("无法采集电脑声音（代码 {0}）。请检查系统录音权限和音频输出。", code_);
    case Kind::unavailable:
        return L("请至少选择一个音频来源。");
    case Kind::device:
        return L("所选麦克风不可用，请重新选择。");
    }
    return {};
}

} // namespace parvane
