#include "pages/settings/SettingsPanes.h"

#include "ai/views/AISummarySettings.h"
#include "pages/settings/AccountPane.h"
#include "pages/settings/AppearancePane.h"
#include "pages/settings/CaptionsPane.h"
#include "pages/settings/EnginePane.h"
#include "pages/settings/FeedbackPane.h"
#include "pages/settings/KeywordsPane.h"
#include "pages/settings/LanguagePane.h"
#include "pages/settings/SettingsCard.h"
#include "pages/settings/SpeechPane.h"
#include "pages/settings/StoragePane.h"
#include "workspace/InterfaceText.h"

#include <QVBoxLayout>

namespace parvane {

namespace {

template <typename Pane> std::function<QWidget*(SettingsContext&)> make() {
    return [](SettingsContext& context) -> QWidget* { return new Pane(context); };
}

/// The assistant pane: one card holding the AI settings card's content.
QWidget* makeAssistantPane(SettingsContext&) {
    auto* pane = new QWidget;
    auto* stack = new QVBoxLayout(pane);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(L("AI 摘要"), QStringLiteral("list.bullet.rectangle"), pane);
    card->add(new AISummarySettings);
    stack->addWidget(card);
    return pane;
}

} // namespace

const QList<SettingsPane>& settingsPanes() {
    static const QList<SettingsPane> panes = {
        {PreferencePage::appearance, make<AppearancePane>()},
        {PreferencePage::captions, make<CaptionsPane>()},
        {PreferencePage::keywords, make<KeywordsPane>()},
        {PreferencePage::speech, make<SpeechPane>()},
        {PreferencePage::assistant, makeAssistantPane},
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
