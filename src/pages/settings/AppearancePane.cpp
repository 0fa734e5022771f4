/*
 * Ties the theme and accent controls to the settings model in both directions. A pick is parsed
 * from its raw value and written to the model; a change of either preference makes `refresh` read
 * both back, so changes made elsewhere show here too. The opacity slider is handed the model and
 * its key, and takes no part in `refresh`.
 */
#include "pages/settings/AppearancePane.h"

#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "widgets/SymbolIcon.h"
#include "workspace/SettingsModel.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace parvane {

AppearancePane::AppearancePane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsModel& settings = context_.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(L("外观设置"), icon(PreferencePage::appearance), this);
    stack->addWidget(card);

    theme_ = new SegmentedControl;
    theme_->setObjectName(Preferences::captionTheme.name());
    // The label goes through translation while the raw value travels as data, so the interface
    // language never affects what is stored.
    for (CaptionTheme theme : allCaptionThemes)
        theme_->addSegment(LL(rawValue(theme)), rawValue(theme));
    // Capturing `settings` by reference binds the model itself, not the local name, so the lambda
    // outlives the constructor but needs the model to stay alive.
    connect(theme_, &SegmentedControl::chosen, this, [&settings](const QVariant& value) {
        if (const std::optional<CaptionTheme> theme = captionThemeFromRaw(value.toString()))
            settings.setChoice(Preferences::captionTheme, *theme);
    });
    card->add(SettingsControls::titled(L("主题"), theme_));

    card->add(SettingsControls::picker(L("主题色"), Preferences::accentChoice.name(), &accent_));
    // The small filled circle in front of every accent name (one colour for all options).
    const QIcon dot =
        symbolIcon(QStringLiteral("circle.fill"), palette().color(QPalette::WindowText), 12);
    for (AccentChoice choice : allAccentChoices)
        accent_->addItem(dot, LL(rawValue(choice)), rawValue(choice));
    // `activated` fires for user picks only, so `refresh` setting the index never writes back.
    connect(accent_, &QComboBox::activated, this, [this, &settings](int index) {
        if (const auto choice = accentChoiceFromRaw(accent_->itemData(index).toString()))
            settings.setChoice(Preferences::accentChoice, *choice);
    });

    card->add(SettingsControls::slider(settings, Preferences::sidebarOpacity,
                                       SettingsRules::sidebarOpacity, L("导航栏背景不透明度"),
                                       &opacity_));

    connect(&settings, &SettingsModel::preferenceChanged, this, [this](const QString& key) {
        if (Preferences::captionTheme.is(key) || Preferences::accentChoice.is(key))
            refresh();
    });
    refresh();
}

void AppearancePane::refresh() {
    const SettingsModel& settings = context_.settings;
    theme_->setValue(QVariant(rawValue(settings.choice(Preferences::captionTheme))));
    // Keeps `currentIndexChanged` silent while the index merely follows the model.
    const QSignalBlocker quiet(accent_);
    accent_->setCurrentIndex(
        accent_->findData(rawValue(settings.choice(Preferences::accentChoice))));
}

} // namespace parvane
