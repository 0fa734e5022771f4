#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

namespace parvane {

class LocalPacksView;
class LocalTranslationPacksView;
class SegmentedControl;

/// The engine pane: the interpretation engine ("translationEngine": professional or
/// on-device; disabled while a start is pending, a session runs or is paused) and the
/// on-device language packs: the speech packs, and the translation models of one pair. With
/// the engine "local" that pair is the live page's current pair (and the view is disabled
/// while a session runs or is paused, or an on-device start is prepared); with any other
/// engine it is the pair the on-device engine will restore, never disabled.
class EnginePane : public QWidget {
    Q_OBJECT
public:
    explicit EnginePane(SettingsContext& context, QWidget* parent = nullptr);

    SegmentedControl* engine() const { return engine_; }
    LocalPacksView* speechPacks() const { return speechPacks_; }
    LocalTranslationPacksView* translationPacks() const { return translationPacks_; }

private:
    void refresh();

    SettingsContext& context_;
    SegmentedControl* engine_ = nullptr;
    LocalPacksView* speechPacks_ = nullptr;
    LocalTranslationPacksView* translationPacks_ = nullptr;
};

} // namespace parvane
