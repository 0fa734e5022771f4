#include "language/views/LocalTranslationPacksView.h"

#include "language/LanguageCatalog.h"
#include "language/LocalLanguageStore.h"
#include "platform/Locale.h"
#include "platform/TranslationService.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {

namespace {

QComboBox* picker(QWidget* parent, QHBoxLayout* row, const QString& title, const char* name) {
    auto* label = new QLabel(title, parent);
    row->addWidget(label);
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(combo);
    row->addWidget(combo);
    return combo;
}

void fill(QComboBox* combo, const std::vector<LocalLanguageStore::Option>& options) {
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const auto& option : options)
        combo->addItem(option.label, option.code);
}

/// Marks the entry of `code`; for a code the list does not offer, the nearest entry (`nearest`)
/// or else the first. Only marks: the bound code is written when the user picks.
void mark(QComboBox* combo, const QString& code, const std::optional<QString>& nearest) {
    const QSignalBlocker blocker(combo);
    int index = combo->findData(code);
    if (index < 0 && nearest)
        index = combo->findData(*nearest);
    if (index < 0 && combo->count() > 0)
        index = 0;
    combo->setCurrentIndex(index);
}

/// A language code by its name in the interface language ("英语（英国）" for "en-GB").
QString languageName(const QString& code) {
    return LanguageCatalog::localeName(code);
}

} // namespace

LocalTranslationPacksView::LocalTranslationPacksView(QString source, QString target,
                                                     QWidget* parent)
    : QWidget(parent), source_(std::move(source)), target_(std::move(target)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* title = new QLabel(
        A(QStringLiteral("文本翻译模型"), QStringLiteral("Text translation models")), this);
    TextStyle::headline(title);
    layout->addWidget(title);
    auto* explanation = new QLabel(
        A(QStringLiteral(
              "语音识别包与文本翻译模型是两种独立资源。两者都准备好后才能开始本地同传。"),
          QStringLiteral("Speech recognition packs and text translation models are separate. Both "
                         "must be ready before on-device interpretation starts.")),
        this);
    explanation->setWordWrap(true);
    TextStyle::caption(explanation, true);
    layout->addWidget(explanation);

    auto* pickers = new QHBoxLayout;
    pickers->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    sourcePicker_ =
        picker(this, pickers, A(QStringLiteral("源语言"), QStringLiteral("Source")), "source");
    targetPicker_ =
        picker(this, pickers, A(QStringLiteral("目标语言"), QStringLiteral("Target")), "target");
    pickers->addStretch(1);
    layout->addLayout(pickers);

    auto* actions = new QHBoxLayout;
    actions->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    prepareButton_ = new QPushButton(
        A(QStringLiteral("准备翻译模型"), QStringLiteral("Prepare translation models")), this);
    prepareButton_->setObjectName(QStringLiteral("prepare"));
    actions->addWidget(prepareButton_);
    // Shows the download's fraction once the pack's size is known, busy until then.
    progress_ = TextStyle::spinner(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setFixedWidth(90);
    actions->addWidget(progress_);
    cancelButton_ = new QPushButton(A(QStringLiteral("取消"), QStringLiteral("Cancel")), this);
    cancelButton_->setObjectName(QStringLiteral("cancel"));
    actions->addWidget(cancelButton_);
    actions->addStretch(1);
    layout->addLayout(actions);

    noteLabel_ = new QLabel(this);
    noteLabel_->setObjectName(QStringLiteral("note"));
    noteLabel_->setTextFormat(Qt::PlainText);
    noteLabel_->setWordWrap(true);
    noteLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::caption(noteLabel_, false);
    layout->addWidget(noteLabel_);

    LocalLanguageStore& languages = LocalLanguageStore::shared();
    connect(&languages, &LocalLanguageStore::optionsChanged, this,
            &LocalTranslationPacksView::fillPickers);
    connect(&languages, &LocalLanguageStore::targetsChanged, this,
            &LocalTranslationPacksView::fillPickers);
    connect(sourcePicker_, &QComboBox::activated, this, [this](int index) {
        setSource(sourcePicker_->itemData(index).toString());
        emit sourceChanged(source_);
    });
    connect(targetPicker_, &QComboBox::activated, this, [this](int index) {
        setTarget(targetPicker_->itemData(index).toString());
        emit targetChanged(target_);
    });
    connect(prepareButton_, &QPushButton::clicked, this, &LocalTranslationPacksView::prepare);
    connect(cancelButton_, &QPushButton::clicked, this, &LocalTranslationPacksView::cancel);

    fillPickers();
    updateControls();
}

LocalTranslationPacksView::~LocalTranslationPacksView() {
    probe_.cancel();
}

void LocalTranslationPacksView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    inspect();
}

void LocalTranslationPacksView::hideEvent(QHideEvent* event) {
    // The probe belongs to the view's time on screen; the next show starts another.
    probe_.cancel();
    QWidget::hideEvent(event);
}

void LocalTranslationPacksView::setSource(const QString& code) {
    if (code == source_)
        return;
    source_ = code;
    markPickers();
    if (isVisible())
        inspect();
}

void LocalTranslationPacksView::setTarget(const QString& code) {
    if (code == target_)
        return;
    target_ = code;
    markPickers();
    if (isVisible())
        inspect();
}

void LocalTranslationPacksView::fillPickers() {
    const LocalLanguageStore& languages = LocalLanguageStore::shared();
    fill(sourcePicker_, languages.options());
    fill(targetPicker_, languages.targets());
    markPickers();
}

void LocalTranslationPacksView::markPickers() {
    const LocalLanguageStore& languages = LocalLanguageStore::shared();
    mark(sourcePicker_, source_, languages.speechCode(source_));
    // A target without an entry of its language falls back to the first entry in another
    // language than the source, so that the pair shown is one that could be prepared.
    std::optional<QString> target = languages.translationCode(target_);
    const QString sourceKey = LocalLanguageStore::key(source_);
    for (const auto& option : languages.targets()) {
        if (target)
            break;
        if (LocalLanguageStore::key(option.code) != sourceKey)
            target = option.code;
    }
    mark(targetPicker_, target_, target);
}

void LocalTranslationPacksView::updateControls() {
    sourcePicker_->setEnabled(!preparing_);
    targetPicker_->setEnabled(!preparing_);
    prepareButton_->setEnabled(!preparing_ && inspected_ &&
                               inspected_->status == LocalAssets::TextModelStatus::supported);
    progress_->setVisible(preparing_);
    cancelButton_->setVisible(preparing_);
    noteLabel_->setText(note_);
    noteLabel_->setVisible(!note_.isEmpty());
}

void LocalTranslationPacksView::setNote(const QString& note) {
    note_ = note;
    updateControls();
}

void LocalTranslationPacksView::inspect() {
    // A new probe replaces the one running: that one is cancelled and its answer dropped.
    const quint64 generation = ++inspection_;
    probe_.cancel();
    probe_ = CancellationSource();
    inspected_.reset();
    note_.clear();
    updateControls();
    runInspection(generation, source_, target_, probe_.token());
}

DetachedTask LocalTranslationPacksView::runInspection(quint64 generation, QString source,
                                                      QString target, CancellationToken cancel) {
    QPointer<LocalTranslationPacksView> self = this;
    const LocalAssets::TextModel model = co_await LocalAssets::textModel(source, target, cancel);
    if (!self || cancel.isCancelled() || self->inspection_ != generation)
        co_return;
    inspected_ = model;
    switch (model.status) {
    case LocalAssets::TextModelStatus::installed:
        note_ = A(QStringLiteral("文本模型已就绪"), QStringLiteral("Text models ready")) +
                QStringLiteral(" · ") + Locale::minimalIdentifier(model.source) +
                QStringLiteral(" → ") + Locale::minimalIdentifier(model.target);
        break;
    case LocalAssets::TextModelStatus::unsupported:
        // Names the pair probed: the pickers may show the nearest offered languages instead.
        note_ = A(QStringLiteral("系统不支持该翻译组合：%1 → %2。"),
                  QStringLiteral("This translation pair is unsupported: %1 → %2."))
                    .arg(languageName(source), languageName(target));
        break;
    case LocalAssets::TextModelStatus::supported:
        break;
    }
    updateControls();
}

void LocalTranslationPacksView::prepare() {
    if (!inspected_)
        return;
    requestID_ = QUuid::createUuid();
    preparing_ = true;
    note_.clear();
    configuration_ = inspected_->configuration();
    progress_->setRange(0, 0);
    updateControls();
    runPreparation(requestID_, *configuration_);
}

void LocalTranslationPacksView::cancel() {
    requestID_ = QUuid::createUuid();
    configuration_.reset();
    preparing_ = false;
    updateControls();
}

DetachedTask
LocalTranslationPacksView::runPreparation(QUuid carried,
                                          LocalAssets::TextModelConfiguration configuration) {
    QPointer<LocalTranslationPacksView> self = this;
    auto current = [&] { return self && self->requestID_ == carried; };
    // Named, not a temporary of the co_await expression: g++ 12 can destroy such temporaries
    // twice across the suspension.
    std::function<void(double)> report = [self, carried](double fraction) {
        if (!self || self->requestID_ != carried)
            return;
        self->progress_->setRange(0, 1000);
        self->progress_->setValue(int(fraction * 1000));
    };
    // After every suspension the view may be gone: `current()` checks it before any member is
    // touched.
    const auto error = co_await LocalAssets::prepare(configuration, std::move(report));
    if (error) {
        if (current())
            note_ = LocalAssets::describe(*error);
    } else if (current()) {
        const std::shared_ptr<TranslationService> translator = TranslationService::current();
        const bool ready =
            co_await translator->isInstalled(configuration.source, configuration.target);
        if (!self)
            co_return;
        if (ready) {
            // The codes as they are now: the host may have changed them meanwhile.
            const QString source = source_;
            const QString target = target_;
            const LocalAssets::TextModel model = co_await LocalAssets::textModel(source, target);
            if (current()) {
                inspected_ = model;
                note_ = A(
                    QStringLiteral("文本翻译模型已就绪，可以返回实时翻译开始使用。"),
                    QStringLiteral(
                        "Text translation models are ready. Return to live translation to start."));
            }
        } else if (current()) {
            // Dropped after a Cancel as well: a cancelled preparation reports nothing.
            note_ = A(QStringLiteral("模型尚未下载完成，请等待系统下载结束后再次检查。"),
                      QStringLiteral(
                          "Models are still downloading. Check again after the system finishes."));
        }
    }
    if (current()) {
        preparing_ = false;
        configuration_.reset();
    }
    if (self)
        updateControls();
}

} // namespace parvane
