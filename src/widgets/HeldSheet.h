#pragma once

#include <QPointer>
#include <QWidget>

namespace parvane {

/// Opens `sheet`, a dialog that a view holds while it is open: the sheet goes when it is
/// closed, `held` names it until then (and is null after), and it opens window-modal, so the
/// view's own event loop goes on. Returns the sheet. Main thread only.
template <typename Sheet> Sheet* openHeld(Sheet* sheet, QPointer<Sheet>& held) {
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    held = sheet;
    sheet->open();
    return sheet;
}

} // namespace parvane
