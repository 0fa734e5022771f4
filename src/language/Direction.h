#pragma once

#include <QString>
#include <array>
#include <optional>

namespace parvane {

/// The four fixed language pairs the earliest records were made with. Never stored as such:
/// the records keep the pair label in `Lesson.direction`, and this turns such a label back into
/// a case.
enum class Direction { english, mandarin, englishTraditional, traditionalEnglish };

constexpr std::array<Direction, 4> allDirections = {Direction::english, Direction::mandarin,
                                                    Direction::englishTraditional,
                                                    Direction::traditionalEnglish};

/// The pair label: "英式英语 → 简体中文", "普通话 → 英语", "英式英语 → 繁体中文",
/// "繁体中文 → 英式英语".
QString rawValue(Direction direction);
/// The case whose label equals `label` exactly, or none.
std::optional<Direction> directionFromRaw(const QString& label);
/// Whether the spoken language of the pair is English.
bool fromEnglish(Direction direction);

} // namespace parvane
