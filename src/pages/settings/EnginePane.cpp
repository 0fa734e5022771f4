/*
 * Builds a card for the engine choice and a card for the on-device packs, and keeps both in step
 * with the settings model. A choice made in a control goes through a signal handler into the
 * model. The model's preferenceChanged and sessionChanged signals come back to refresh(), which
 * copies the current state onto the widgets. Since refresh() uses engine_ and translationPacks_,
 * the constructor creates both before it connects those signals or calls refresh() itself.
 */
#include "pages/settings/EnginePane.h"

#include "language/views/LocalPacksView.h"
#include "language/views/LocalTranslationPacksView.h"
#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "workspace/SettingsModel.h"

#include <QLabel>
#include <QVBoxLayout>

namespace parvane {

EnginePane::EnginePane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsModel& settings = context_.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    auto* engineCard =
        new SettingsCard(A(QStringLiteral("同传引擎"), QStringLiteral("Interpretation engine")),
                         icon(PreferencePage::engine), this);
    stack->addWidget(engineCard);
    engine_ = new SegmentedControl;
    engine_->setObjectName(Preferences::translationEngine.name());
    engine_->setAccessibleName(
        A(QStringLiteral("同传引擎"), QStringLiteral("Interpretation engine")));
    engine_->addSegment(A(QStringLiteral("专业同传"), QStringLiteral("Professional")),
                        QStringLiteral("professional"));
    engine_->addSegment(A(QStringLiteral("本地同传"), QStringLiteral("On-device")),
                        QStringLiteral("local"));
    // Choosing the engine that is already stored writes nothing: with "local" stored, a choice of
    // "local" stops at the comparison, while "professional" goes on to setEngine().
    connect(engine_, &SegmentedControl::chosen, this, [&settings](const QVariant& value) {
        if (value.toString() != settings.engine())
            settings.setEngine(value.toString());
    });
    engineCard->add(engine_);

    auto* packsCard = new SettingsCard(
        A(QStringLiteral("本地语言包"), QStringLiteral("On-device language packs")),
        QStringLiteral("arrow.down.circle"), this);
    stack->addWidget(packsCard);
    packsCard->add(SettingsControls::note(
        A(QStringLiteral("下载后才可离线识别该语言；百分比为语言包的真实下载进度。"),
          QStringLiteral("Download a language before using it offline. The percentage is the "
                         "pack’s real download progress.")),
        true));
    speechPacks_ = new LocalPacksView;
    packsCard->add(speechPacks_);
    translationPacks_ = new LocalTranslationPacksView(settings.translationSourceCode(),
                                                      settings.translationTargetCode());
    packsCard->add(translationPacks_);
    connect(translationPacks_, &LocalTranslationPacksView::sourceChanged, this,
            [&settings](const QString& code) { settings.setTranslationSourceCode(code); });
    connect(translationPacks_, &LocalTranslationPacksView::targetChanged, this,
            [&settings](const QString& code) { settings.setTranslationTargetCode(code); });

    // The pair on show can move with the engine or with either of the two sets of language
    // preferences, so a change of any of these five keys leads to a full refresh.
    connect(&settings, &SettingsModel::preferenceChanged, this, [this](const QString& key) {
        if (Preferences::translationEngine.is(key) || Preferences::sourceLanguage.is(key) ||
            Preferences::targetLanguage.is(key) || Preferences::localSourceCode.is(key) ||
            Preferences::localTargetCode.is(key))
            refresh();
    });
    // Both enabled states are read in refresh() alone, so without this connection the controls
    // would keep the state of an earlier session phase.
    connect(&settings, &SettingsModel::sessionChanged, this, &EnginePane::refresh);
    refresh();
}

void EnginePane::refresh() {
    const SettingsModel& settings = context_.settings;
    const QString engine = settings.engine();
    engine_->setValue(QVariant(engine)); // another engine text marks neither segment
    engine_->setEnabled(settings.engineControlEnabled());
    // The view follows the pair it is bound to now: the binding moves with the engine.
    const QString source = settings.translationSourceCode();
    const QString target = settings.translationTargetCode();
    // A change that began in the view returns here through the model; once both hold the same code
    // the setter is skipped, which ends the round trip. Source and target are compared apart, so
    // changing one leaves the other untouched.
    if (translationPacks_->source() != source)
        translationPacks_->setSource(source);
    if (translationPacks_->target() != target)
        translationPacks_->setTarget(target);
    translationPacks_->setEnabled(settings.translationPacksEnabled());
}

} // namespace parvane
