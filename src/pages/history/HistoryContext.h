#pragma once

#include "platform/Defaults.h"
#include "records/Lesson.h"

#include <QColor>
#include <functional>

namespace parvane {

class CaptionModel;

/// What the history page takes from its window: the session model and its records, the
/// window-wide preferences, the window's accent and scheme, whether a start is pending, and
/// the live page's continue-from-history.
struct HistoryContext {
    CaptionModel* model = nullptr;
    Defaults store = Defaults::standard();
    std::function<bool()> pending;
    std::function<void(const Lesson&)> continueFromHistory;
    std::function<QColor()> accent;
    std::function<bool()> dark;
};

} // namespace parvane
