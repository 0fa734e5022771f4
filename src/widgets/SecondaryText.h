#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace parvane {

/// The secondary text colour of a palette: its text colour at 60 % opacity.
QColor secondaryColor(const QPalette& palette);

/// Draws `widget`'s text in the secondary colour (`secondaryColor`) of the palette it
/// inherits, and keeps doing so when the window's palette changes later (the dark scheme), so
/// the text never stays in the grey of the palette it was made with.
void useSecondaryText(QWidget* widget);

} // namespace parvane
