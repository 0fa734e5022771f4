/*
 * Maps each failure kind of the recognizer and the translator to one sentence, looked up through L
 * at the moment of the call. Both switches name their kinds without a default label, and the
 * return after each switch gives any other value the general failure text. A locale failure with a
 * non-empty detail puts that detail into its sentence.
 */
#include "engine/PlatformFailureText.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString failureText(const SpeechError& error) {
    switch (error.kind()) {
    case SpeechError::Kind::unavailable:
        return L("本机不能运行语音识别。");
    case SpeechError::Kind::unsupportedLocale:
        return error.detail().isEmpty() ? L("没有已安装的语音模型支持此语言。")
                                        : L("没有已安装的语音模型支持 {0}。", error.detail());
    case SpeechError::Kind::modelBroken:
        return L("语音模型无法载入。");
    case SpeechError::Kind::format:
        return L("音频格式与语音模型不符。");
    case SpeechError::Kind::state:
        return L("语音识别的调用顺序有误。");
    case SpeechError::Kind::decoder:
        return L("语音解码失败。");
    }
    return L("语音解码失败。");
}

QString failureText(const TranslationError& error) {
    switch (error.kind()) {
    case TranslationError::Kind::notInstalled:
        return L("此语言组合的翻译模型未安装。");
    case TranslationError::Kind::cancelled:
        return L("翻译已取消。");
    case TranslationError::Kind::failed:
        return L("翻译程序出错。");
    case TranslationError::Kind::timedOut:
        return L("翻译程序没有及时回应。");
    }
    return L("翻译程序出错。");
}

} // namespace parvane
