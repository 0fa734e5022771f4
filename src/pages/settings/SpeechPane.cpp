/*
 * Offers the two read-aloud switches and the voice choice. The caption model holds the state: a
 * toggled box writes to the model, and the model's readAloudChanged signal brings its values back
 * through refresh().
 */
#include "pages/settings/SpeechPane.h"

#include "display/views/VoiceSettings.h"
#include "engine/CaptionModel.h"
#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "workspace/InterfaceText.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace parvane {

SpeechPane::SpeechPane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(L("朗读"), QStringLiteral("speaker.wave.2"), this);
    stack->addWidget(card);

    CaptionModel* model = &context_.captions;
    english_ = new QCheckBox(L("英文朗读"));
    english_->setObjectName(QStringLiteral("speakEnglish"));
    // Toggled, not clicked: an assistive tool's toggle action checks the box without a click.
    connect(english_, &QCheckBox::toggled, model, [model](bool on) {
        // Without this test, refresh() setting the box would write the model's own value back to
        // it. The model is also the connection's context object, so the connection ends with it.
        if (on != model->speakEnglish())
            model->setSpeakEnglish(on);
    });
    card->add(english_);
    chinese_ = new QCheckBox(L("中文朗读"));
    chinese_->setObjectName(QStringLiteral("speakChinese"));
    connect(chinese_, &QCheckBox::toggled, model, [model](bool on) {
        if (on != model->speakChinese())
            model->setSpeakChinese(on);
    });
    card->add(chinese_);
    voices_ = new VoiceSettings;
    card->add(voices_);
    card->add(SettingsControls::note(L("朗读已确认的句子。戴耳机可避免麦克风收到朗读声。"), false));

    connect(model, &CaptionModel::readAloudChanged, this, &SpeechPane::refresh);
    // The boxes start unchecked, so the first values are fetched here rather than waiting for a
    // signal.
    refresh();
}

void SpeechPane::refresh() {
    english_->setChecked(context_.captions.speakEnglish());
    chinese_->setChecked(context_.captions.speakChinese());
}

} // namespace parvane
