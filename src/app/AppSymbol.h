#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace parvane {

/// The line icons of the main window's shell, drawn in the given colour so they follow the
/// accent and the light or dark theme: "waveform", "calendar", "list.bullet.rectangle",
/// "tablecells", "character.book.closed", "gearshape", "sidebar.left", "lock.shield", "bell",
/// "arrow.down.circle", "text.bubble". Other names are handed to symbolIcon.
QIcon appSymbol(const QString& name, const QColor& color, int size = 16);

} // namespace parvane
