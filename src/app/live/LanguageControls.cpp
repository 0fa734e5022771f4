#include "app/live/LanguageControls.h"

#include "app/live/LiveIcons.h"
#include "app/live/LivePage.h"
#include "engine/CaptionModel.h"
#include "language/LanguageCatalog.h"
#include "language/LocalLanguageStore.h"
#include "workspace/InterfaceText.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <algorithm>

namespace parvane {

LanguageControls::LanguageControls(LivePage& page, QWidget* parent)
    : QWidget(parent), page_(page), source_(new QComboBox(this)), swap_(new QToolButton(this)),
      target_(new QComboBox(this)), lesson_(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    swap_->setAutoRaise(true);

    row->addWidget(source_);
    row->addWidget(swap_);
    row->addWidget(target_);
    row->addWidget(lesson_);

    connect(source_, &QComboBox::activated, this, [this](int index) {
        if (!filling_ && index >= 0)
            page_.session().setSourceCode(source_->itemData(index).toString());
    });
    connect(target_, &QComboBox::activated, this, [this](int index) {
        if (!filling_ && index >= 0)
            page_.session().setTargetCode(target_->itemData(index).toString());
    });
    connect(swap_, &QToolButton::clicked, this, &LanguageControls::swap);
    // Any change of the text, also one an assistive tool makes through the accessible
    // interface (which edits no keystroke), reaches the model; its own text set back is a no-op.
    connect(lesson_, &QLineEdit::textChanged, this, [this](const QString& text) {
        page_.session().setLessonName(text);
        fitLessonField();
    });
    // Left, the field shows its name from the start again.
    connect(lesson_, &QLineEdit::editingFinished, this, [this] {
        if (!lesson_->hasFocus())
            lesson_->setCursorPosition(0);
    });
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
    fitLessonField();
    refresh();
}

int LanguageControls::lessonWidth(const QString& text) const {
    QStyleOptionFrame frame;
    frame.initFrom(lesson_);
    frame.lineWidth = lesson_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, lesson_);
    const QFontMetrics metrics = lesson_->fontMetrics();
    const QMargins margins = lesson_->textMargins();
    // Qt's line edit keeps 2 pixels beside its text on each side, and one for the cursor.
    const int inner =
        metrics.horizontalAdvance(text) + 2 * 2 + 1 + margins.left() + margins.right();
    return lesson_->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(inner, metrics.height()), lesson_)
        .width();
}

void LanguageControls::fitLessonField() {
    // 78 wide, or as wide as its prompt or its name needs in this language and font, up to
    // `lessonFieldWidest`: neither is cut while it fits. A longer name scrolls while it is
    // edited, and shows from its start otherwise.
    const int width = std::max({78, lessonWidth(lesson_->placeholderText()),
                                std::min(lessonWidth(lesson_->text()), lessonFieldWidest)});
    if (lesson_->minimumWidth() != width || lesson_->maximumWidth() != width)
        lesson_->setFixedWidth(width);
}

bool LanguageControls::canSwapLanguages() const {
    return page_.session().canSwapLanguages();
}

void LanguageControls::swap() {
    page_.session().swapLanguages();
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
    const bool local = page_.session().isLocal();
    const QString source = page_.session().sourceCode();
    const QString target = page_.session().targetCode();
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
    // A stored code names its language in any form ("es" for the list's "es-Latn-ES", as a
    // continued lesson stores it): each box shows the entry the on-device engine would use.
    const QString sourceShown = local ? store.speechCode(source).value_or(source) : source;
    const QString targetShown = local ? store.translationCode(target).value_or(target) : target;
    fill(source_, sources, sourceShown, [](const QString&) { return true; });
    const QString sourceKey = LocalLanguageStore::key(source);
    fill(target_, targets, targetShown, [&](const QString& code) {
        return local ? LocalLanguageStore::key(code) != sourceKey
                     : LanguageCatalog::supports(source, code);
    });
    // At least the row's width; wider where a language's name needs it (English names are
    // longer than the Chinese ones), so no name is cut off.
    const int width = local ? 112 : 96;
    for (QComboBox* picker : {source_, target_}) {
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        picker->setMinimumWidth(width);
    }
    if (lesson_->text() != page_.session().lessonName()) {
        lesson_->setText(page_.session().lessonName());
        // A name given from elsewhere (a lesson continued) shows from its start.
        if (!lesson_->hasFocus())
            lesson_->setCursorPosition(0);
    }

    const LiveSession& live = page_.session();
    const CaptionModel* model = page_.model_;
    const bool paused = model && model->paused();
    const bool locked = live.locked();
    source_->setEnabled(!locked);
    target_->setEnabled(!locked);
    lesson_->setEnabled(!locked);
    // Locked for a session, or left, the field shows the name from its start.
    if (!lesson_->hasFocus() && lesson_->cursorPosition() != 0)
        lesson_->setCursorPosition(0);
    swap_->setEnabled(!live.pending() && !paused && canSwapLanguages());
    filling_ = false;
}

} // namespace parvane
