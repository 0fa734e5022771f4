#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace parvane {

/// The small line icons the caption views use, drawn in the given colour so they match the
/// text beside them in light and dark themes alike. Names: "mic", "speaker.wave.2",
/// "clock.arrow.circlepath", "arrow.up.right.square", "xmark.circle.fill", "arrow.down",
/// "arrow.up.left.and.arrow.down.right". Another name gives the desktop theme's icon of that
/// name, if any.
QIcon symbolIcon(const QString& name, const QColor& color, int size = 16);

} // namespace parvane
