/*
 * Turns a word mask into its stored Chinese label and back; the reverse lookup compares with the
 * forward mapping, so both directions share one set of labels.
 */
#include "workspace/WordMask.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString rawValue(WordMask mask) {
    switch (mask) {
    case WordMask::all:
        return QString::fromUtf8(LK("全部显示"));
    case WordMask::english:
        return QString::fromUtf8(LK("遮挡英文"));
    case WordMask::chinese:
        return QString::fromUtf8(LK("遮挡中文"));
    }
    return {};
}

std::optional<WordMask> wordMaskFromRaw(const QString& raw) {
    for (WordMask mask : allWordMasks)
        if (rawValue(mask) == raw)
            return mask;
    return std::nullopt;
}

} // namespace parvane
