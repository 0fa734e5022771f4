#pragma once

#include <QPixmap>

namespace parvane {

/// The Parvane mark, a moth with spread wings, drawn at `size` × `size`.
QPixmap programMark(int size);

} // namespace parvane
