#pragma once

#include "workspace/DisplayOptions.h"

#include <QFont>

namespace parvane {

// The caption fonts of a typeface. Sizes are in device-independent pixels (what the views call
// points) and are fixed: they do not follow the desktop's font scaling.

/// The view font of caption text: the typeface's face when it is installed, else the system
/// font at the regular or semibold weight.
QFont displayFont(CaptionTypeface typeface, double size, bool semibold);
/// The same choice for measuring and line breaking.
QFont nativeFont(CaptionTypeface typeface, double size, bool semibold);
/// The line height caption lines of this typeface get at that size: the whole number not below
/// the larger of the font's own line height and that of the PingFang face (0 when missing), so
/// every typeface gets at least the PingFang line height.
int lineHeight(CaptionTypeface typeface, double size, bool semibold);
/// Whether the typeface's own face (or its Linux counterpart) is installed.
bool faceInstalled(CaptionTypeface typeface);

/// The system font at a size in device-independent pixels.
QFont systemFont(double size, QFont::Weight weight = QFont::Normal);

} // namespace parvane
