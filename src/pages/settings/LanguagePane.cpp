/*
 * Fills a combo box with the interface languages and ties it to one stored preference. The raw
 * value kept as each item's data links the two directions: a choice is turned from it back into a
 * language, and refresh() finds the item to mark by it.
 */
#include "pages/settings/LanguagePane.h"

#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "workspace/SettingsModel.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace parvane {

LanguagePane::LanguagePane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsModel& settings = context_.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(L("语言设置"), QStringLiteral("globe"), this);
    stack->addWidget(card);
    card->add(
        SettingsControls::picker(L("界面语言"), Preferences::interfaceLanguage.name(), &language_));
    for (InterfaceLanguage language : allInterfaceLanguages)
        language_->addItem(label(language), rawValue(language)); // each in its own script
    // QComboBox emits activated only for a user's choice, so marking an item in refresh() never
    // reaches this handler. Item data that maps to no language is ignored, and so is the language
    // already stored.
    connect(language_, &QComboBox::activated, this, [this, &settings](int index) {
        const auto chosen = interfaceLanguageFromRaw(language_->itemData(index).toString());
        if (chosen && *chosen != settings.choice(Preferences::interfaceLanguage))
            settings.setChoice(Preferences::interfaceLanguage, *chosen);
    });
    connect(&settings, &SettingsModel::preferenceChanged, this, [this](const QString& key) {
        if (Preferences::interfaceLanguage.is(key))
            refresh();
    });
    connect(&settings, &SettingsModel::sessionChanged, this, &LanguagePane::refresh);
    refresh();
}

void LanguagePane::refresh() {
    const SettingsModel& settings = context_.settings;
    const QSignalBlocker quiet(language_);
    // findData gives -1 when no item carries the stored value, and the box then shows no
    // selection.
    language_->setCurrentIndex(
        language_->findData(rawValue(settings.choice(Preferences::interfaceLanguage))));
    language_->setEnabled(settings.interfaceLanguageEnabled());
}

} // namespace parvane
