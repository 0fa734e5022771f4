#pragma once

#include "platform/Defaults.h"
#include "records/Lesson.h"

#include <QColor>
#include <functional>

namespace parvane {

class CaptionModel;

/// What the history page takes from its window: the session model and its records, the
/// window-wide preferences, the window's accent and scheme, whether a professional start is
/// pending, and the live page's continue-from-history.
struct HistoryContext {
    CaptionModel* model = nullptr;
    Defaults store = Defaults::standard();
    /// Whether a professional start is pending or its run is going (the window's start flag,
    /// set until the run has returned).
    std::function<bool()> pending;
    /// Whether a professional start is being prepared: from the start action until its run
    /// listens. None: while `pending`.
    std::function<bool()> starting;
    /// Loads the record for the next session on the live page; false when it was not loaded
    /// (its captions could not be read, or a session or start stood in the way).
    std::function<bool(const Lesson&)> continueFromHistory;
    std::function<QColor()> accent;
    std::function<bool()> dark;
};

} // namespace parvane
