#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

namespace parvane {

/// The icon of one of the live page's symbols ("stop.fill", "mic.fill", "text.bubble"…): the
/// desktop theme's icon of the same meaning where the theme has one (the media and cancel
/// symbols), else the style's standard one or the drawn `symbolIcon` in the text colour, so
/// that every control keeps a picture on a desktop without an icon theme.
QIcon liveIcon(const QString& symbol, const QPalette& palette, int size = 16);

} // namespace parvane
