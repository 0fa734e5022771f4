/*
 * Maps an audio source to its stored text, label and symbol name. The reverse lookup compares
 * against rawValue() itself, so the two directions cannot disagree.
 */
#include "records/CaptionSource.h"

#include "workspace/InterfaceText.h"

namespace parvane {

QString rawValue(CaptionSource source) {
    return source == CaptionSource::microphone ? QStringLiteral("microphone")
                                               : QStringLiteral("playback");
}

std::optional<CaptionSource> captionSourceFromRaw(const QString& raw) {
    // The match is exact and case-sensitive, so "Microphone" gives none.
    for (CaptionSource source : allCaptionSources)
        if (rawValue(source) == raw)
            return source;
    return std::nullopt;
}

QString label(CaptionSource source) {
    return source == CaptionSource::microphone ? L("麦克风") : L("电脑声音");
}

QString icon(CaptionSource source) {
    return source == CaptionSource::microphone ? QStringLiteral("mic")
                                               : QStringLiteral("speaker.wave.2");
}

} // namespace parvane
