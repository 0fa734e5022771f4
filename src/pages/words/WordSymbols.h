#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPushButton;

namespace parvane {

/// The line icons of the words page that the shared set does not draw ("chevron.left",
/// "chevron.right", "magnifyingglass", "folder", "folder.badge.plus", "plus", "bookmark"),
/// drawn in the given colour; any other name goes to the shared `symbolIcon`.
QIcon wordSymbol(const QString& name, const QColor& color, int size = 16);

/// Makes a flat button read as a link: no frame or padding, the palette's link colour.
void styleAsLink(QPushButton* button);

} // namespace parvane
