/*
 * Builds a small settings form with a title, a voice picker and a sample button for each language
 * code that `LocalVoices::locales()` returns. The stored preference, not the combo box, holds the
 * choice: a pick is written to the store, then the installed voices are listed again and the
 * pickers are refilled from both. `refresh` fills the voice cache that `fillPicker` reads, so a
 * picker filled before the first `refresh` knows no installed voices. Samples go through one
 * shared reader, so starting one stops the one before it.
 */
#include "display/views/VoiceSettings.h"

#include "display/LocalVoices.h"
#include "platform/SynthesisEngine.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace parvane {

namespace {

// Codes other than the two tested get the Mandarin title, so a further locale needs a branch here
// and in `sampleSentence`.
QString pickerTitle(const QString& language) {
    if (language == QLatin1String("en-GB"))
        return L("英式英语");
    if (language == QLatin1String("zh-TW"))
        return L("台湾华语");
    return L("普通话");
}

// Empty stands for the automatic choice, whether nothing is stored or the language has no
// preference, and matches the data of the picker's first entry.
QString storedChoice(const QString& language) {
    const std::optional<TextPreference> preference = Preferences::voice(language);
    if (!preference)
        return QString();
    return Preferences::stored(AccountWorkspace::defaults(), *preference).value_or(QString());
}

} // namespace

VoiceSettings::VoiceSettings(std::shared_ptr<SynthesisReader> sample, QWidget* parent)
    : QWidget(parent), sample_(std::move(sample)) {
    setObjectName(QStringLiteral("voiceSettings"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    const QColor text = palette().color(QPalette::ButtonText);
    // One grid row per language, so the pickers and sample buttons line up.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(9);
    // Column 3 holds no widget; it takes the spare width and keeps the other three together.
    grid->setColumnStretch(3, 1);
    stack->addLayout(grid);
    for (const QString& language : LocalVoices::locales()) {
        const int line = grid->rowCount();
        auto* title = new QLabel(pickerTitle(language), this);
        title->setTextFormat(Qt::PlainText);
        auto* picker = new QComboBox(this);
        picker->setObjectName(QStringLiteral("voice.") + language);
        picker->setAccessibleName(title->text());
        // With a minimum of 24 characters, a long voice name does not widen the picker.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(24);
        title->setBuddy(picker);
        auto* sample =
            new QPushButton(symbolIcon(QStringLiteral("speaker.wave.2"), text), L("试听"), this);
        sample->setObjectName(QStringLiteral("sample.") + language);
        // The buttons all show the same text, so the title is added to tell them apart, as in
        // "试听：普通话".
        sample->setAccessibleName(L("试听：{0}", title->text()));
        sample->setAutoDefault(false);
        grid->addWidget(title, line, 0);
        grid->addWidget(picker, line, 1);
        grid->addWidget(sample, line, 2);
        pickers_.insert(language, picker);
        samples_.insert(language, sample);
        // `activated` fires only on a user's pick, so refilling a picker never writes a
        // preference.
        connect(picker, &QComboBox::activated, this,
                [this, language](int index) { choose(language, index); });
        connect(sample, &QPushButton::clicked, this, [this, language] { playSample(language); });
        fillPicker(language);
    }
    // The desktop has no one page of speech settings to open; voices come as system packages.
    stack->addWidget([this] {
        auto* note = new QLabel(
            L("可通过系统的软件包管理器安装更多 espeak-ng 语音。安装后可离线朗读，无需注册。"),
            this);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        TextStyle::callout(note);
        useSecondaryText(note);
        return note;
    }());
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    refresh();
            });
}

// The caller may share the reader and keep it alive, so speech is stopped explicitly.
VoiceSettings::~VoiceSettings() {
    if (sample_)
        sample_->stopSpeaking();
}

void VoiceSettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        refresh();
    }
}

void VoiceSettings::hideEvent(QHideEvent* event) {
    if (sample_)
        sample_->stopSpeaking();
    QWidget::hideEvent(event);
}

void VoiceSettings::refresh() {
    for (const QString& language : LocalVoices::locales()) {
        voiceList_.insert(language, LocalVoices::available(language));
        fillPicker(language);
    }
}

void VoiceSettings::fillPicker(const QString& language) {
    QComboBox* picker = pickers_.value(language);
    if (!picker)
        return;
    // Clearing and refilling moves the current index, which listeners to the picker must not take
    // for a change.
    const QSignalBlocker quiet(picker);
    picker->clear();
    picker->addItem(L("自动选用最高品质"), QString());
    const QString stored = storedChoice(language);
    bool listed = stored.isEmpty();
    for (const SynthesisVoice& voice : voiceList_.value(language)) {
        picker->addItem(LocalVoices::label(voice), voice.identifier);
        listed = listed || voice.identifier == stored;
    }
    // A stored voice that is not installed keeps its own entry: with "x" stored and "a" and "b"
    // installed, "x" lands at index 3 and is selected, so the choice stays visible.
    if (!listed)
        picker->addItem(L("所选语音当前不可用"), stored);
    picker->setCurrentIndex(std::max(0, picker->findData(stored)));
}

void VoiceSettings::choose(const QString& language, int index) {
    QComboBox* picker = pickers_.value(language);
    const std::optional<TextPreference> preference = Preferences::voice(language);
    if (!picker || !preference)
        return;
    // The automatic entry writes an empty string instead of removing the key; `storedChoice` reads
    // both alike. The item is read before `refresh` rebuilds the list and makes `index` stale.
    Preferences::write(AccountWorkspace::defaults(), *preference,
                       picker->itemData(index).toString());
    refresh();
}

QString VoiceSettings::sampleSentence(const QString& language) {
    if (language == QLatin1String("en-GB"))
        return QStringLiteral("Good morning. Let's see how this works in the next example.");
    if (language == QLatin1String("zh-TW"))
        return QStringLiteral("早安。我們用下一個例子來看看怎麼做。");
    return QStringLiteral("早上好。我们用下一个例子来看看怎么做。");
}

void VoiceSettings::playSample(const QString& language) {
    if (!sample_)
        sample_ = std::make_shared<SynthesisEngine>(L("语音试听"));
    sample_->stopSpeaking();
    sample_->speak({sampleSentence(language), LocalVoices::select(language)});
}

} // namespace parvane
