#include "app/live/LiveIcons.h"

#include "widgets/SymbolIcon.h"

namespace parvane {

// Every picture of the live page, the session controls' too, is drawn in the text colour of the
// palette it is made with: an icon theme's or the style's media pictures are dark whatever the
// window's appearance, and could not be seen on the dark theme's buttons.
QIcon liveIcon(const QString& symbol, const QPalette& palette, int size) {
    return symbolIcon(symbol, palette.color(QPalette::WindowText), size);
}

} // namespace parvane
