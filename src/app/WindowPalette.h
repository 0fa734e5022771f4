#pragma once

#include "workspace/DisplayOptions.h"

#include <QColor>
#include <QPalette>
#include <optional>

namespace parvane {

/// The main window's palette. With no forced scheme it is the platform's own; the dark scheme
/// has its own palette, and the light one is the style's standard palette. Its highlight (the
/// selection, a selected segment) is `accent`, with black or white text on it, whichever stands
/// out more.
QPalette windowPalette(std::optional<ColorScheme> forced, const QColor& accent);

/// Whether the platform's palette is a dark one.
bool systemIsDark();

} // namespace parvane
