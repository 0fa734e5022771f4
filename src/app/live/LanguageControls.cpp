#include "app/live/LanguageControls.h"

#include "app/live/LiveIcons.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "language/LanguageCatalog.h"
#include "workspace/InterfaceText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QToolButton>

namespace parvane {

namespace LanguagePair {

QString languagePart(const QString& code) {
    for (const QString& piece : code.split(QLatin1Char('-')))
        if (!piece.isEmpty())
            return piece;
    return code;
}

bool canSwap(bool local, const QString& source, const QString& target,
             const LocalLanguageStore& store) {
    if (local)
        return store.speechCode(target) && store.translationCode(source) &&
               LocalLanguageStore::key(source) != LocalLanguageStore::key(target);
    const std::optional<LanguageOption> targetRow = LanguageCatalog::option(target);
    const std::optional<LanguageOption> sourceRow = LanguageCatalog::option(source);
    return LanguageCatalog::supports(target, source) && targetRow && targetRow->canSource &&
           sourceRow && sourceRow->canTarget;
}

std::pair<QString, QString> swapped(bool local, const QString& source, const QString& target,
                                    const LocalLanguageStore& store) {
    if (!local)
        return {target, source};
    return {store.speechCode(target).value_or(source),
            store.translationCode(source).value_or(target)};
}

std::optional<std::pair<QString, QString>> restored(bool local, const QString& storedSource,
                                                    const QString& storedTarget,
                                                    const LocalLanguageStore& store) {
    if (!local) {
        const std::optional<LanguageOption> sourceRow = LanguageCatalog::option(storedSource);
        const std::optional<LanguageOption> targetRow = LanguageCatalog::option(storedTarget);
        const QString source = sourceRow ? sourceRow->code : QStringLiteral("en");
        QString target = targetRow ? targetRow->code : QStringLiteral("zh");
        if (!LanguageCatalog::supports(source, target))
            target = source == QLatin1String("zh") ? QStringLiteral("en") : QStringLiteral("zh");
        return std::pair{source, target};
    }
    const auto& options = store.options();
    const auto& targets = store.targets();
    if (options.empty() || targets.empty())
        return std::nullopt;

    QString source;
    if (std::optional<QString> code = store.speechCode(storedSource)) {
        source = *code;
    } else {
        const QString part = languagePart(storedSource);
        for (const LocalLanguageStore::Option& option : options)
            if (option.code.startsWith(part)) {
                source = option.code;
                break;
            }
        if (source.isEmpty())
            source = options.front().code;
    }

    QString target;
    if (std::optional<QString> code = store.translationCode(storedTarget)) {
        target = *code;
    } else {
        const QString part = languagePart(storedTarget);
        for (const LocalLanguageStore::Option& option : targets)
            if (option.code.startsWith(part) && option.code != source) {
                target = option.code;
                break;
            }
        if (target.isEmpty())
            for (const LocalLanguageStore::Option& option : targets)
                if (option.code != source) {
                    target = option.code;
                    break;
                }
        if (target.isEmpty())
            target = QStringLiteral("zh-Hans");
    }
    return std::pair{source, target};
}

} // namespace LanguagePair

LanguageControls::LanguageControls(LivePage& page, QWidget* parent)
    : QWidget(parent), page_(page), source_(new QComboBox(this)), swap_(new QToolButton(this)),
      target_(new QComboBox(this)), lesson_(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    swap_->setAutoRaise(true);
    lesson_->setFixedWidth(78);

    row->addWidget(source_);
    row->addWidget(swap_);
    row->addWidget(target_);
    row->addWidget(lesson_);

    connect(source_, &QComboBox::activated, this, [this](int index) {
        if (!filling_ && index >= 0)
            page_.setSourceCode(source_->itemData(index).toString());
    });
    connect(target_, &QComboBox::activated, this, [this](int index) {
        if (!filling_ && index >= 0)
            page_.setTargetCode(target_->itemData(index).toString());
    });
    connect(swap_, &QToolButton::clicked, this, &LanguageControls::swap);
    connect(lesson_, &QLineEdit::textEdited, this,
            [this](const QString& text) { page_.setLessonName(text); });
    relabel();
}

void LanguageControls::relabel() {
    source_->setAccessibleName(L("源语言"));
    target_->setAccessibleName(L("目标语言"));
    swap_->setIcon(liveIcon(QStringLiteral("arrow.left.arrow.right"), palette()));
    swap_->setToolTip(L("交换源语言和目标语言"));
    swap_->setAccessibleName(L("交换语言"));
    lesson_->setPlaceholderText(L("课程名（可选）"));
    lesson_->setAccessibleName(L("课程名（可选）"));
    refresh();
}

bool LanguageControls::canSwapLanguages() const {
    return LanguagePair::canSwap(page_.isLocal(), page_.sourceCode(), page_.targetCode(),
                                 LocalLanguageStore::shared());
}

void LanguageControls::swap() {
    const CaptionModel* model = page_.model_;
    if (!canSwapLanguages() || page_.pending() || page_.localPending() ||
        (model && (model->busy() || model->paused())))
        return;
    const auto [source, target] = LanguagePair::swapped(
        page_.isLocal(), page_.sourceCode(), page_.targetCode(), LocalLanguageStore::shared());
    page_.setSourceCode(source);
    page_.setTargetCode(target);
}

void LanguageControls::fill(QComboBox* picker,
                            const std::vector<std::pair<QString, QString>>& entries,
                            const QString& selected,
                            const std::function<bool(const QString&)>& enabled) {
    auto* model = qobject_cast<QStandardItemModel*>(picker->model());
    bool same = picker->count() == int(entries.size());
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemData(i).toString() == entries[size_t(i)].first &&
               picker->itemText(i) == entries[size_t(i)].second;
    if (!same) {
        picker->clear();
        for (const auto& [code, label] : entries)
            picker->addItem(label, code);
    }
    for (int i = 0; i < picker->count(); ++i)
        if (QStandardItem* item = model ? model->item(i) : nullptr)
            item->setEnabled(enabled(entries[size_t(i)].first));
    picker->setCurrentIndex(picker->findData(selected));
}

void LanguageControls::refresh() {
    filling_ = true;
    const bool local = page_.isLocal();
    const QString source = page_.sourceCode();
    const QString target = page_.targetCode();
    std::vector<std::pair<QString, QString>> sources;
    std::vector<std::pair<QString, QString>> targets;
    const LocalLanguageStore& store = LocalLanguageStore::shared();
    if (local) {
        for (const LocalLanguageStore::Option& option : store.options())
            sources.emplace_back(option.code, option.label);
        for (const LocalLanguageStore::Option& option : store.targets())
            targets.emplace_back(option.code, option.label);
    } else {
        for (const LanguageOption& option : LanguageCatalog::all()) {
            if (option.canSource)
                sources.emplace_back(option.code, option.label());
            if (option.canTarget)
                targets.emplace_back(option.code, option.label());
        }
    }
    fill(source_, sources, source, [](const QString&) { return true; });
    const QString sourceKey = LocalLanguageStore::key(source);
    fill(target_, targets, target, [&](const QString& code) {
        return local ? LocalLanguageStore::key(code) != sourceKey
                     : LanguageCatalog::supports(source, code);
    });
    const int width = local ? 112 : 96;
    source_->setFixedWidth(width);
    target_->setFixedWidth(width);
    if (lesson_->text() != page_.lessonName())
        lesson_->setText(page_.lessonName());

    const CaptionModel* model = page_.model_;
    const bool busy = model && model->busy();
    const bool paused = model && model->paused();
    const bool locked = page_.pending() || page_.localPending() || busy || paused;
    source_->setEnabled(!locked);
    target_->setEnabled(!locked);
    lesson_->setEnabled(!locked);
    swap_->setEnabled(!page_.pending() && !paused && canSwapLanguages());
    filling_ = false;
}

} // namespace parvane
