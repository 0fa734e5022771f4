/*
 * Only a `message` error carries its own text; the other kinds ignore `text_`, which their
 * factories leave empty, and look up a fixed one.
 */
#include "audio/CaptionError.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString CaptionError::description() const {
    switch (kind_) {
    case Kind::message:
        return text_;
    case Kind::microphone:
        return L("请在系统的声音或隐私设置中允许 Parvane 使用麦克风。");
    case Kind::speech:
        return L("这台电脑暂时无法使用所选的本机语音识别。");
    case Kind::format:
        return L("无法读取或转换音频。请检查麦克风设置。");
    }
    return text_;
}

} // namespace parvane
