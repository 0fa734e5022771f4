#pragma once

#include <QString>
#include <array>
#include <optional>

namespace parvane {

/// The audio source a caption came from. Stored by its raw value.
enum class CaptionSource { microphone, playback };

constexpr std::array<CaptionSource, 2> allCaptionSources = {CaptionSource::microphone,
                                                            CaptionSource::playback};

/// "microphone" or "playback".
QString rawValue(CaptionSource source);
/// The case with exactly this raw value, or none.
std::optional<CaptionSource> captionSourceFromRaw(const QString& raw);
/// "麦克风" / "电脑声音" in the interface language of the moment.
QString label(CaptionSource source);
/// The symbol name of the source ("mic", "speaker.wave.2"), mapped to a theme icon by views.
QString icon(CaptionSource source);

} // namespace parvane
