#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace parvane {

/// The line icons of the application, drawn in the given colour so they match the text beside
/// them, follow the accent and suit light and dark themes alike. The caption views use "mic",
/// "speaker.wave.2", "clock.arrow.circlepath", "arrow.up.right.square", "xmark.circle.fill",
/// "arrow.down", "arrow.up.left.and.arrow.down.right"; the window's shell "waveform",
/// "calendar", "list.bullet.rectangle", "tablecells", "character.book.closed", "gearshape",
/// "sidebar.left", "lock.shield", "bell", "arrow.down.circle", "text.bubble"; the live page
/// "mic.fill", "mic.badge.plus", "ellipsis.circle", "arrow.left.arrow.right",
/// "arrow.triangle.2.circlepath", "macwindow", "text.alignleft", "minus.circle",
/// "checkmark.circle"; the settings page "paintpalette", "captions.bubble", "highlighter",
/// "folder", "globe", "switch.2", "person.crop.circle", "bubble.left.and.bubble.right"; the
/// feedback page "arrow.clockwise", "square.and.pencil", "arrow.up"; the record and timetable
/// actions "trash", "play.fill", "pencil", "doc.on.doc", "square.and.arrow.down", "plus",
/// "chevron.left", "chevron.right". Another name gives the desktop theme's icon of that name, if
/// any. Main thread only (it draws pixmaps); an icon once drawn is kept, so asking for it again
/// costs a lookup.
QIcon symbolIcon(const QString& name, const QColor& color, int size = 16);

} // namespace parvane
