#pragma once

#include "engine/CaptionModel.h"

#include <memory>

namespace parvane {

/// Keeps the main window's one session model alive for the life of the window: made on first
/// need on the active account's records folder ("字幕记录" in its workspace), which loads the
/// records at once, before the window first draws. Main thread only.
class CaptionModelStore {
public:
    CaptionModel& model();
    bool created() const { return model_ != nullptr; }

private:
    std::unique_ptr<CaptionModel> model_;
};

} // namespace parvane
