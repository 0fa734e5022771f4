/*
 * Maps the four fixed language pairs to their labels and back.
 */
#include "language/Direction.h"

namespace parvane {

QString rawValue(Direction direction) {
    switch (direction) {
    case Direction::english:
        return QStringLiteral("英式英语 → 简体中文");
    case Direction::mandarin:
        return QStringLiteral("普通话 → 英语");
    case Direction::englishTraditional:
        return QStringLiteral("英式英语 → 繁体中文");
    case Direction::traditionalEnglish:
        return QStringLiteral("繁体中文 → 英式英语");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// Searches the labels of rawValue, so both directions stay in step; a label without the spaces
// around its arrow finds nothing.
std::optional<Direction> directionFromRaw(const QString& label) {
    for (Direction direction : allDirections)
        if (rawValue(direction) == label)
            return direction;
    return std::nullopt;
}

bool fromEnglish(Direction direction) {
    return direction == Direction::english || direction == Direction::englishTraditional;
}

} // namespace parvane
