#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

namespace parvane {

/// The icon of one of the live page's symbols ("stop.fill", "mic.fill", "text.bubble"…): the
/// desktop theme's icon of the same meaning where the theme has one, else a drawn or standard
/// one, so that every control keeps a picture on a desktop without an icon theme.
QIcon liveIcon(const QString& symbol, const QPalette& palette, int size = 16);

} // namespace parvane
