/*
 * Builds the page's title, tab switch, message lines and two stacked tabs, and keeps them in step
 * with the model. User input goes to the model, and the change signals of the model and the
 * speaker both lead to one refresh, which redraws the state and opens the sheets the model asks
 * for. A sheet that closes clears its part of the model, or the next refresh would open it again.
 * The tabs and sheets hold references to the model and the speaker, so the destructor deletes them
 * first.
 */
#include "pages/words/WordsPage.h"

#include "display/WordPronouncer.h"
#include "pages/words/BookTab.h"
#include "pages/words/LookupTab.h"
#include "pages/words/WordDialogs.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/SecondaryText.h"
#include "widgets/SegmentButton.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Plain text keeps an error that happens to contain markup from being rendered as rich text.
QLabel* redLine(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    TextStyle::caption(label, false);
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    label->setPalette(red);
    return label;
}

// The order of the segments. Entry i belongs to tabs_[i], which relabel and refresh rely on, so
// the constructor fills the list by walking this array.
constexpr std::array<WordPage, 2> wordPages = {WordPage::lookup, WordPage::book};

} // namespace

// The speaker is made before the tabs because they take a reference to it. The signals are
// connected once both tabs exist, since refresh uses them.
WordsPage::WordsPage(WordsModelOptions options, std::shared_ptr<SynthesisReader> reader,
                     QWidget* parent)
    : QWidget(parent), model_(std::move(options)),
      speaker_(std::make_unique<WordPronouncer>(std::move(reader))) {
    setObjectName(QStringLiteral("wordsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* titleRow = new QHBoxLayout;
    title_ = new QLabel(this);
    QFont font = title_->font();
    font.setPointSizeF(20);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    // A button group is exclusive by default: checking one segment unchecks the other.
    auto* group = new QButtonGroup(this);
    // The switch is one control to assistive technology, named by its hidden label.
    tabSwitch_ = new QWidget(this);
    tabSwitch_->setObjectName(QStringLiteral("tabSwitch"));
    readWithRole(tabSwitch_, QAccessible::PageTabList);
    auto* segments = new QHBoxLayout(tabSwitch_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    for (WordPage page : wordPages) {
        auto* tab = new SegmentButton(tabSwitch_);
        readAs(tab, ButtonRole::pageTab);
        // Named by the page's raw value rather than its label, so the object name stays the same
        // in every language.
        tab->setObjectName(QStringLiteral("tab:") + rawValue(page));
        group->addButton(tab);
        tabs_.append(tab);
        segments->addWidget(tab);
        // Followed on the check, not the click: an assistive tool's toggle checks a segment
        // without clicking it. Marking the model's page checks the one it already shows.
        connect(tab, &QPushButton::toggled, this, [this, page](bool checked) {
            // A switch toggles two segments, one off and one on. Only the one switched on names
            // the new page.
            if (checked)
                model_.setPage(page);
        });
    }
    titleRow->addWidget(tabSwitch_);
    column->addLayout(titleRow);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    speakerError_ = redLine(this, QStringLiteral("speakerError"));
    bookError_ = redLine(this, QStringLiteral("bookError"));
    column->addWidget(speakerError_);
    column->addWidget(bookError_);
    bookNotice_ = new QLabel(this);
    bookNotice_->setObjectName(QStringLiteral("bookNotice"));
    bookNotice_->setTextFormat(Qt::PlainText);
    bookNotice_->setWordWrap(true);
    TextStyle::caption(bookNotice_, false);
    useSecondaryText(bookNotice_);
    column->addWidget(bookNotice_);

    stack_ = new QStackedWidget(this);
    lookup_ = new LookupTab(model_, *speaker_, stack_);
    bookTab_ = new BookTab(model_, *speaker_, stack_);
    stack_->addWidget(lookup_);
    stack_->addWidget(bookTab_);
    column->addWidget(stack_, 1);

    connect(bookTab_, &BookTab::newFolderRequested, this, &WordsPage::openFolderPrompt);
    connect(bookTab_, &BookTab::addWordRequested, this, &WordsPage::openWordPrompt);
    connect(&model_, &WordsModel::changed, this, &WordsPage::refresh);
    connect(speaker_.get(), &WordPronouncer::errorChanged, this, &WordsPage::refresh);
    // The signals only report later changes, so the first labels and the first state are set by
    // hand.
    relabel();
    refresh();
}

WordsPage::~WordsPage() {
    // The views read the model: they go before it, and nothing it says reaches them.
    disconnect(&model_, nullptr, this, nullptr);
    // Child widgets would otherwise be deleted by the base class destructor, after model_ and
    // speaker_ are gone, although they refer to both. The sheet and prompt pointers are guarded
    // and may be null, which delete accepts.
    delete saveSheet_;
    delete wordSheet_;
    delete prompt_;
    delete stack_;
    // The speaker is still connected to refresh. A null stack makes refresh return at once if an
    // error change arrives during the rest of the destruction.
    stack_ = nullptr;
}

SaveEntrySheet* WordsPage::saveSheet() const {
    return saveSheet_;
}

WordDetailSheet* WordsPage::wordSheet() const {
    return wordSheet_;
}

WordPromptDialog* WordsPage::prompt() const {
    return prompt_;
}

// Sets every text this page holds itself. It runs once in the constructor and again at each
// language change.
void WordsPage::relabel() {
    title_->setText(LL(QStringLiteral("查单词")));
    for (int i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setText(LL(rawValue(wordPages[size_t(i)])));
    tabSwitch_->setAccessibleName(L("词典"));
}

void WordsPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        relabel();
    QWidget::changeEvent(event);
}

// Unlike hiding, showing is not filtered: a window restored from minimised reports pageShown again
// without a pageHidden in between.
void WordsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.pageShown();
}

void WordsPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only leaving the page cancels its lookup. A minimised window, or one moved to another
    // desktop, hides its children too, spontaneously; the page is still there when it returns.
    if (!event->spontaneous())
        model_.pageHidden();
}

void WordsPage::refresh() {
    if (!stack_)
        return;
    // The checked button of an exclusive group ignores being unchecked. Going from lookup to book,
    // the first pass leaves lookup checked, and the second checks book, which unchecks lookup.
    for (int i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setChecked(wordPages[size_t(i)] == model_.page());
    speakerError_->setText(speaker_->error());
    // An empty line is hidden rather than left blank, so the layout gives it no space.
    speakerError_->setVisible(!speaker_->error().isEmpty());
    bookError_->setText(model_.book().error());
    bookError_->setVisible(!model_.book().error().isEmpty());
    const QString notice = model_.bookNotice();
    bookNotice_->setText(notice);
    bookNotice_->setVisible(!notice.isEmpty());
    // Only the tab in front is refreshed. The other one catches up in the refresh that brings it
    // forward.
    if (model_.page() == WordPage::book) {
        stack_->setCurrentWidget(bookTab_);
        bookTab_->refresh();
    } else {
        stack_->setCurrentWidget(lookup_);
        lookup_->refresh();
    }

    // The sheets follow the model: shown while it holds their entry or word.
    if (model_.saveEntry() && !saveSheet_) {
        saveSheet_ = new SaveEntrySheet(model_, this);
        // Runs however the sheet was closed. The sheet is still emitting its signal, so it is
        // deleted later, not here. The pointer is cleared before the model is told, so that a
        // refresh set off by cancelSave does not reach a closing sheet. After a successful save
        // the entry is already gone and there is nothing to cancel.
        connect(saveSheet_, &QDialog::finished, this, [this] {
            if (saveSheet_)
                saveSheet_->deleteLater();
            saveSheet_ = nullptr;
            if (model_.saveEntry())
                model_.cancelSave();
        });
        // Returns at once, unlike exec, so refresh goes on while the sheet is up.
        saveSheet_->open();
    } else if (saveSheet_) {
        saveSheet_->refresh();
    }
    if (model_.selectedWord() && !wordSheet_) {
        wordSheet_ = new WordDetailSheet(model_, *speaker_, this);
        // The same steps as for the save sheet: forget the sheet first, then clear the selection
        // that would reopen it.
        connect(wordSheet_, &QDialog::finished, this, [this] {
            if (wordSheet_)
                wordSheet_->deleteLater();
            wordSheet_ = nullptr;
            if (model_.selectedWord())
                model_.setSelectedWord(std::nullopt);
        });
        wordSheet_->open();
    }
}

// Both prompts share one pointer, so at most one exists. A prompt left from an earlier request is
// deleted here, and deleting a null pointer does nothing.
void WordsPage::openFolderPrompt() {
    delete prompt_;
    prompt_ = new WordPromptDialog(L("新建单词夹"), QString(), L("文件夹名称"), L("创建"), this);
    connect(prompt_, &WordPromptDialog::confirmed, this,
            [this](const QString& name) { model_.createFolder(name); });
    prompt_->open();
}

// Works like the folder prompt, but hands the text to addDirectly. The page passes it on as it
// came from the prompt.
void WordsPage::openWordPrompt() {
    delete prompt_;
    prompt_ = new WordPromptDialog(L("添加英文单词"), L("词库有收录时会一并保存释义和例句。"),
                                   L("单词或短语"), L("添加"), this);
    connect(prompt_, &WordPromptDialog::confirmed, this,
            [this](const QString& text) { model_.addDirectly(text); });
    prompt_->open();
}

} // namespace parvane
