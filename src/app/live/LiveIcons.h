#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

namespace parvane {

/// The icon of one of the live page's symbols ("stop.fill", "mic.fill", "text.bubble"…): the drawn
/// `symbolIcon` in the palette's text colour, so that every control's picture stands out in the
/// light and the dark appearance alike, also on a desktop without an icon theme.
QIcon liveIcon(const QString& symbol, const QPalette& palette, int size = 16);

} // namespace parvane
