#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace parvane {

/// The line icons of record and timetable actions: "trash", "play.fill",
/// "pencil", "doc.on.doc", "square.and.arrow.down", "plus", "chevron.left", "chevron.right".
/// Any other name is drawn by `symbolIcon`.
QIcon actionIcon(const QString& name, const QColor& color, int size = 16);

} // namespace parvane
