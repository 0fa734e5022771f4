/*
 * Shows the switch for keeping captions, a button that opens their folder, and a line for save
 * failures. The constructor connects the three signals that can change what is shown, from the
 * settings model and the caption model, and each leads to refresh(), which reads all values again
 * instead of relying on what the signal carried.
 */
#include "pages/settings/StoragePane.h"

#include "engine/CaptionModel.h"
#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "widgets/SymbolIcon.h"
#include "workspace/SettingsModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

StoragePane::StoragePane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsModel& settings = context_.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(L("本机历史"), QStringLiteral("folder"), this);
    stack->addWidget(card);

    keepHistory_ =
        SettingsControls::toggle(L("保存已确认的字幕"), Preferences::keepHistory, settings);
    card->add(keepHistory_);
    card->add(SettingsControls::note(L("主窗口和桌面字幕共用历史日历。"), false));

    auto* buttonRow = new QWidget;
    auto* row = new QHBoxLayout(buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    openFolder_ =
        new QPushButton(symbolIcon(QStringLiteral("folder"), palette().color(QPalette::ButtonText)),
                        L("打开字幕文件夹"), buttonRow);
    openFolder_->setObjectName(QStringLiteral("openRecordsFolder"));
    openFolder_->setAutoDefault(false);
    row->addWidget(openFolder_);
    row->addStretch(1);
    card->add(buttonRow);
    CaptionModel* model = &context_.captions;
    // The store is asked for at the click, not when the pane is built, and the connection ends
    // with the model.
    connect(openFolder_, &QPushButton::clicked, model, [model] { model->store().openFolder(); });

    failure_ = SettingsControls::failureLine();
    card->add(failure_);

    // This signal carries the key of the preference that changed, so other preferences are passed
    // over.
    connect(&settings, &SettingsModel::preferenceChanged, this, [this](const QString& key) {
        if (Preferences::keepHistory.is(key))
            refresh();
    });
    // The session decides whether the switch can be used, so a session change needs a refresh even
    // when the preference stays the same.
    connect(&settings, &SettingsModel::sessionChanged, this, &StoragePane::refresh);
    connect(model, &CaptionModel::saveErrorChanged, this, &StoragePane::refresh);
    refresh();
}

void StoragePane::refresh() {
    const SettingsModel& settings = context_.settings;
    keepHistory_->setChecked(settings.flag(Preferences::keepHistory));
    keepHistory_->setEnabled(settings.storageToggleEnabled());
    SettingsControls::showFailure(failure_, context_.captions.saveError());
}

} // namespace parvane
