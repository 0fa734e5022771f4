/*
 * Holds the ordered table that gives the settings page both its rows and the factory for each
 * pane's widget.
 */
#include "pages/settings/SettingsPanes.h"

#include "pages/settings/AccountPane.h"
#include "pages/settings/AppearancePane.h"
#include "pages/settings/CaptionsPane.h"
#include "pages/settings/EnginePane.h"
#include "pages/settings/FeedbackPane.h"
#include "pages/settings/KeywordsPane.h"
#include "pages/settings/LanguagePane.h"
#include "pages/settings/SpeechPane.h"
#include "pages/settings/StoragePane.h"

namespace parvane {

namespace {

// The pane is made without a parent, so the caller owns it until a layout or another widget takes
// it.
template <typename Pane> std::function<QWidget*(SettingsContext&)> make() {
    return [](SettingsContext& context) -> QWidget* { return new Pane(context); };
}

} // namespace

const QList<SettingsPane>& settingsPanes() {
    // Built on the first call and shared afterwards. The page matches its rows to these entries by
    // index, so the order must not change while it runs.
    static const QList<SettingsPane> panes = {
        {PreferencePage::appearance, make<AppearancePane>()},
        {PreferencePage::captions, make<CaptionsPane>()},
        {PreferencePage::keywords, make<KeywordsPane>()},
        {PreferencePage::speech, make<SpeechPane>()},
        {PreferencePage::storage, make<StoragePane>()},
        {PreferencePage::language, make<LanguagePane>()},
        {PreferencePage::engine, make<EnginePane>()},
        {PreferencePage::account, make<AccountPane>()},
        {PreferencePage::feedback, make<FeedbackPane>()},
        {PreferencePage::updates, make<UpdatesPane>()},
    };
    return panes;
}

} // namespace parvane
