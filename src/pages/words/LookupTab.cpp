/*
 * Draws the lookup tab from the words model: text typed in the field goes to the model as the
 * query, and `refresh()` turns the model's state into the search bar and one content below it. The
 * entry pane and the empty state are kept and merely hidden between uses, while the error, the
 * list of English words and the not-found block are built anew into `content_` at each refresh
 * that shows them. `showKept()` and `showContent()` do the swapping, each clearing away what the
 * other put up. `refresh()` needs the entry pane to exist, so the constructor builds it first.
 */
#include "pages/words/LookupTab.h"

#include "dictionary/DictionarySources.h"
#include "dictionary/WordDatabase.h"
#include "pages/words/EntryView.h"
#include "pages/words/TabContent.h"
#include "pages/words/WordSymbols.h"
#include "records/WordsModel.h"
#include "widgets/BandedPainting.h"
#include "widgets/ButtonText.h"
#include "widgets/LineLimitedLabel.h"
#include "widgets/RoundedPanel.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace parvane {
namespace {

// Plain text format keeps queries and dictionary text literal: a "<b>" in them is shown as typed
// instead of being taken for markup.
QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* failure(const QString& text, QWidget* parent) {
    QLabel* label = plain(text, parent);
    label->setObjectName(QStringLiteral("failure"));
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(0xd0, 0x30, 0x30));
    label->setPalette(red);
    return label;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    styleAsLink(button);
    return button;
}

} // namespace

// The order matters at the end: the pane is built before the closing `refresh()`, which may go
// straight to `showEntry()` and use `back_`, `entryScroll_` and `entryView_` without testing them
// for null.
LookupTab::LookupTab(WordsModel& model, WordPronouncer& speaker, QWidget* parent)
    : QWidget(parent), model_(model), speaker_(speaker) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(14);

    auto* bar = new RoundedPanel(9, this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(9, 9, 9, 9);
    row->setSpacing(9);
    auto* glass = new QLabel(bar);
    glass->setPixmap(
        wordSymbol(QStringLiteral("magnifyingglass"), secondaryColor(palette())).pixmap(16, 16));
    row->addWidget(glass);
    field_ = new QLineEdit(bar);
    field_->setObjectName(QStringLiteral("searchField"));
    field_->setFrame(false);
    field_->setClearButtonEnabled(true);
    row->addWidget(field_, 1);
    spinner_ = TextStyle::spinner(bar);
    spinner_->hide();
    row->addWidget(spinner_);
    // Most lookups answer within a few milliseconds: the indicator comes only for one that
    // takes longer, so a fast answer does not narrow the field and widen it again.
    spinnerDelay_ = new QTimer(this);
    spinnerDelay_->setSingleShot(true);
    spinnerDelay_->setInterval(spinnerDelay);
    // The model is asked again when the delay runs out, so a lookup that has ended by then brings
    // up no spinner.
    connect(spinnerDelay_, &QTimer::timeout, this,
            [this] { spinner_->setVisible(model_.loading()); });
    button_ = new QPushButton(bar);
    button_->setObjectName(QStringLiteral("searchButton"));
    button_->setDefault(true);
    row->addWidget(button_);
    layout_->addWidget(bar);
    // Built with the tab: the first answer then costs no more than any other.
    buildEntryPane();

    // Every key searches; Return and the button search the same text again.
    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_.setQuery(text); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { model_.search(); });
    connect(button_, &QPushButton::clicked, this, [this] { model_.search(); });
    refresh();
}

// Both flags are raised before the refresh, which rebuilds just the kept content it is about to
// show. The other one stays marked and is rebuilt when its turn comes, so a hidden entry costs
// nothing at a palette change.
void LookupTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        entryStale_ = true;
        emptyStale_ = true;
        refresh();
    }
    QWidget::changeEvent(event);
}

// Safe to repeat at any model state: the bar is brought up to date first, then exactly one branch
// picks the content and sets `kind_`, either here or in `buildContent()`.
void LookupTab::refresh() {
    field_->setPlaceholderText(L("输入中文或英文单词、短语"));
    field_->setAccessibleName(L("查单词"));
    // The field's own clear button is read by the text of its action.
    if (auto* clear = field_->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"))) {
        clear->setText(L("清除"));
        clear->setToolTip(L("清除"));
    }
    button_->setText(L("查询"));
    // Written only when it differs: setting the text moves the cursor to the end and emits
    // `textChanged`, which would send the query back to the model in the middle of typing.
    if (field_->text() != model_.query())
        field_->setText(model_.query());
    // The test is on the lookup key, not the raw text, so a query that yields an empty key leaves
    // the button disabled even if the field holds characters.
    button_->setEnabled(!WordDatabase::key(model_.query()).isEmpty());
    if (!model_.loading()) {
        spinnerDelay_->stop();
        spinner_->hide();
    } else if (spinner_->isHidden() && !spinnerDelay_->isActive()) {
        // Started only when it is not already running. Starting an active timer again would begin
        // its 150 ms anew, and refreshes coming every 100 ms would then hold the spinner back for
        // good.
        spinnerDelay_->start();
    }

    // The order of the branches is their precedence. An error hides everything else, and an opened
    // English word comes before the list it was picked from, so the list shows again as soon as
    // `translationEntry()` is empty.
    if (!model_.lookupError().isEmpty()) {
        showContent(buildContent());
    } else if (model_.translationEntry()) {
        kind_ = QStringLiteral("translationEntry");
        showEntry(*model_.translationEntry(), true, false);
    } else if (!model_.result().translations.isEmpty()) {
        showContent(buildContent());
    } else if (model_.result().entry) {
        kind_ = QStringLiteral("entry");
        showEntry(*model_.result().entry, false, model_.entryIsForAnotherWord());
    } else if (!model_.searched().isEmpty() && !model_.loading()) {
        // Not found is claimed only for a finished lookup. While one is running and there is no
        // result to show, control falls to the empty state below.
        showContent(buildContent());
    } else {
        kind_ = QStringLiteral("empty");
        // A stale empty state leaves the widget tree at once, so `findChild` no longer meets it,
        // and is freed later from the event loop. The pointer is cleared so that the next test
        // builds a new one, just as on first use.
        if (empty_ && emptyStale_) {
            empty_->hide();
            empty_->setParent(nullptr);
            empty_->deleteLater();
            empty_ = nullptr;
        }
        if (!empty_) {
            empty_ = buildEmpty();
            layout_->addWidget(empty_, 1);
        }
        emptyStale_ = false;
        showKept(empty_);
    }
}

// Contents built for one use are retired here, while the other kept widget is merely hidden.
// `kept` is shown last: both kept widgets have stretch 1 in the same layout and would share the
// height if they were visible together.
void LookupTab::showKept(QWidget* kept) {
    if (content_) {
        layout_->removeWidget(content_);
        TabContent::retire(content_);
        content_ = nullptr;
    }
    for (QWidget* other : {entryPane_, empty_})
        if (other && other != kept && !other->isHidden())
            other->hide();
    if (kept)
        kept->show();
}

// Takes over `next`, a widget without a parent, which gets one when `TabContent::replace()` puts
// it into the layout.
void LookupTab::showContent(QWidget* next) {
    for (QWidget* kept : {entryPane_, empty_})
        if (kept && !kept->isHidden())
            kept->hide();
    // The same list drawn again keeps its scroll position.
    QString identity;
    // Identity and position must be read before the replacement below retires the old content.
    // Content without a scroll area, such as an error, leaves the position at 0, and nothing is
    // restored.
    int position = 0;
    if (content_)
        if (auto* old = content_->findChild<QScrollArea*>(QStringLiteral("contentScroll"))) {
            identity = old->property("identity").toString();
            position = old->verticalScrollBar()->value();
        }
    // For example, a list for one query scrolled to 120 and drawn again for the same query goes
    // back to 120, while a list for another query starts at the top. The value is set a turn later
    // because the new area has no scroll range before its layout, and the bar would clamp 120 to
    // 0. With `area` as the timer's context, the call is dropped if the area is gone by then.
    if (auto* area = next->findChild<QScrollArea*>(QStringLiteral("contentScroll"));
        area && position > 0 && area->property("identity").toString() == identity)
        QTimer::singleShot(0, area,
                           [area, position] { area->verticalScrollBar()->setValue(position); });
    TabContent::replace(layout_, content_, next);
}

// Builds the pane once, hidden and around an empty entry, so that `showEntry()` just has to fill
// it.
void LookupTab::buildEntryPane() {
    entryPane_ = new QWidget(this);
    auto* column = new QVBoxLayout(entryPane_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    back_ = linkButton(QString(), entryPane_);
    back_->setObjectName(QStringLiteral("backButton"));
    connect(back_, &QPushButton::clicked, this, [this] { model_.closeTranslation(); });
    column->addWidget(back_);
    otherWordNote_ = plain(QString(), entryPane_);
    otherWordNote_->setObjectName(QStringLiteral("otherWordNote"));
    TextStyle::caption(otherWordNote_, true);
    column->addWidget(otherWordNote_);
    // Created without a widget, which `placeEntryView()` supplies at the end of this function and
    // again after each change of language or palette.
    entryScroll_ = scrolled(nullptr, QString());
    // The bar lies over the entry's right margin: an entry that grows long enough to scroll
    // keeps its width, and nothing is laid out or drawn again when the bar comes.
    drawScrollBarsInBands(entryScroll_, true);
    column->addWidget(entryScroll_, 1);
    entryPane_->hide();
    layout_->addWidget(entryPane_, 1);
    placeEntryView(VocabularyEntry());
}

// The scroll area owns the view it is given and deletes one it still holds, so a caller replacing
// a view takes the old one out first.
void LookupTab::placeEntryView(const VocabularyEntry& entry) {
    entryView_ = new EntryView(entry, true, model_, speaker_, entryScroll_->viewport());
    // The right margin keeps the text clear of the scroll bar, which lies over the view instead of
    // beside it.
    entryView_->setContentsMargins(0, 0, scrollBarRoom(entryScroll_), 0);
    entryScroll_->setWidget(entryView_);
}

// Runs in two ways: normally the existing view is given the new entry and reuses its widgets, and
// after a change of language or palette a new view takes its place.
void LookupTab::showEntry(const VocabularyEntry& entry, bool back, bool note) {
    back_->setText(buttonText(L("返回「{0}」的英文词条", model_.searched())));
    // The icon is coloured from the palette when it is made, so it is kept between entries and
    // drawn again only once stale.
    if (back_->icon().isNull() || entryStale_)
        back_->setIcon(wordSymbol(QStringLiteral("chevron.left"),
                                  entryPane_->palette().color(QPalette::Link)));
    back_->setVisible(back);
    otherWordNote_->setText(L("「{0}」对应的词条", model_.searched()));
    otherWordNote_->setVisible(note);

    // The scroll view's identity is the entry's word: the same word drawn again keeps its
    // position, another word (or the entry shown again after other content) starts at the top.
    QScrollBar* bar = entryScroll_->verticalScrollBar();
    // Must be worked out before the view gets the new entry, which would make the words equal, and
    // before `showKept()` makes the pane visible. With the pane hidden the answer is false even
    // for an equal word.
    const bool sameWord = !entryPane_->isHidden() && entryView_->entry().word == entry.word;
    if (entryStale_) {
        // New labels in the new language or palette; the position comes back once all is in.
        const int position = sameWord ? bar->value() : 0;
        // Taking the widget out gives its ownership back to this function. Otherwise `setWidget()`
        // would delete the old view at once, possibly while it is still handling an event.
        QWidget* old = entryScroll_->takeWidget();
        old->hide();
        old->deleteLater();
        placeEntryView(entry);
        // The new view fills its rows over several turns, so its full height, and with it the
        // scroll range, is there only after `completed()`. A short entry may be complete already,
        // its signal sent before anyone could connect, hence the test of `complete()`. The zero
        // timer then leaves the layout a turn to update the range, and the single-shot connection
        // keeps later entries in the same view from jumping to this position.
        if (position > 0) {
            const auto restore = [bar, position] {
                QTimer::singleShot(0, bar, [bar, position] { bar->setValue(position); });
            };
            if (entryView_->complete())
                restore();
            else
                connect(entryView_, &EntryView::completed, bar, restore, Qt::SingleShotConnection);
        }
    } else {
        entryView_->setEntry(entry);
        if (!sameWord)
            bar->setValue(0);
    }
    entryStale_ = false;
    entryScroll_->setProperty("identity", entry.word);
    showKept(entryPane_);
}

// The area is returned without a parent and gets one from the layout it is added to. `identity`
// names what is listed, which `showContent()` compares to decide whether the scroll position
// carries over.
QScrollArea* LookupTab::scrolled(QWidget* inside, const QString& identity) {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("contentScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(inside);
    area->setProperty("identity", identity);
    drawScrollBarsInBands(area);
    return area;
}

// Tests the error before the translations, as `refresh()` does, and takes whatever remains as not
// found; a new kind of content has to be added in both places.
QWidget* LookupTab::buildContent() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const WordLookup& result = model_.result();

    if (!model_.lookupError().isEmpty()) {
        kind_ = QStringLiteral("error");
        column->addWidget(failure(model_.lookupError(), holder));
        // The stretch takes the spare height, so the error stays at the top instead of being
        // centred.
        column->addStretch(1);
    } else if (!result.translations.isEmpty()) {
        kind_ = QStringLiteral("translations");
        column->addWidget(buildTranslations(), 1);
    } else {
        kind_ = QStringLiteral("notFound");
        QLabel* title = plain(L("本机词库未收录「{0}」", model_.searched()), holder);
        title->setObjectName(QStringLiteral("notFound"));
        TextStyle::headline(title);
        column->addWidget(title);
        if (!result.suggestions.isEmpty()) {
            QLabel* hint = plain(L("试试这些词"), holder);
            TextStyle::callout(hint);
            useSecondaryText(hint);
            column->addWidget(hint);
            for (const QString& suggestion : result.suggestions) {
                QPushButton* button = linkButton(buttonText(suggestion), holder);
                button->setObjectName(QStringLiteral("suggestion"));
                // The suggestion is captured by value, since the click comes long after this loop
                // has ended.
                connect(button, &QPushButton::clicked, this, [this, suggestion] {
                    // A new text is searched as it is set; the same text is searched again.
                    if (model_.query() == suggestion)
                        model_.search();
                    else
                        model_.setQuery(suggestion);
                });
                column->addWidget(button);
            }
        }
        column->addStretch(1);
    }
    return holder;
}

// The stretches of 1 above and 2 below put the block a third of the way down: of 300 spare pixels,
// 100 go above it and 200 below.
QWidget* LookupTab::buildEmpty() {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new QLabel(holder);
    // The symbol becomes a pixmap in the current palette's colour and cannot follow a later
    // change, one reason the empty state is rebuilt when stale.
    icon->setPixmap(
        wordSymbol(QStringLiteral("character.book.closed"), secondaryColor(palette()), 40)
            .pixmap(40, 40));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    QLabel* title = plain(L("中英双向查词"), holder);
    title->setObjectName(QStringLiteral("emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    TextStyle::headline(title);
    column->addWidget(title);
    QLabel* description =
        plain(L("输入中文找英文词条，或输入英文查看释义、例句和英美发音。"), holder);
    description->setAlignment(Qt::AlignCenter);
    useSecondaryText(description);
    column->addWidget(description);
    column->addStretch(2);
    return holder;
}

// The title, a possible error and the sources line lie outside the scroll area, so they stay in
// sight while the rows scroll.
QWidget* LookupTab::buildTranslations() {
    const WordLookup& result = model_.result();
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* title = new LineLimitedLabel(L("「{0}」的英文词条", model_.searched()), 2, list);
    TextStyle::headline(title);
    header->addWidget(title, 1);
    if (model_.openingTranslation())
        header->addWidget(TextStyle::spinner(list));
    // A cut-off result is announced as the first 60; otherwise the real number is given, so 7 rows
    // read as 7 results.
    QLabel* count =
        plain(result.hasMoreTranslations ? L("前 60 个结果")
                                         : L("{0} 个结果", qsizetype(result.translations.size())),
              list);
    count->setObjectName(QStringLiteral("resultCount"));
    count->setWordWrap(false);
    TextStyle::caption(count, true);
    header->addWidget(count);
    column->addLayout(header);
    // A failure to open one word leaves the list in place, with the message above it, so another
    // row can be tried.
    if (!model_.translationError().isEmpty())
        column->addWidget(failure(model_.translationError(), list));

    auto* rows = new QWidget;
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 10, 0);
    rowColumn->setSpacing(0);
    // One row from CC-CEDICT is enough to have that source named below the list.
    bool fromCedict = false;
    for (const ReverseWord& word : result.translations) {
        fromCedict = fromCedict || word.fromCEDICT;
        auto* button = new QPushButton(rows);
        button->setObjectName(QStringLiteral("translationRow"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The row is a button with its own layout of labels. Each label lets the mouse through, so
        // a click on the text or the chevron lands on the button.
        auto* inner = new QHBoxLayout(button);
        inner->setContentsMargins(0, 10, 0, 10);
        inner->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* english = plain(word.word, button);
        TextStyle::headline(english);
        english->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(english);
        auto* chinese = new LineLimitedLabel(displayDictionaryText(word.chinese), 2, button);
        chinese->setObjectName(QStringLiteral("translationChinese"));
        TextStyle::callout(chinese);
        useSecondaryText(chinese);
        chinese->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(chinese);
        inner->addLayout(texts, 1);
        auto* chevron = new QLabel(button);
        chevron->setPixmap(
            wordSymbol(QStringLiteral("chevron.right"), secondaryColor(palette()), 12)
                .pixmap(12, 12));
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(chevron);
        // Read as one button: the word and its Chinese.
        button->setAccessibleName(word.word + QStringLiteral(", ") + chinese->text());
        // As tall as its texts at the row's width: one line of Chinese takes one line.
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The lambda holds its own copy of the word, which stays valid however the model's result
        // changes before the click.
        connect(button, &QPushButton::clicked, this,
                [this, word] { model_.openTranslation(word); });
        rowColumn->addWidget(button);
        auto* line = new QFrame(rows);
        line->setFrameShape(QFrame::HLine);
        line->setForegroundRole(QPalette::Mid);
        rowColumn->addWidget(line);
    }
    // Takes the height left by a short list, so that its rows are not stretched to fill the area.
    rowColumn->addStretch(1);
    // The searched text is the identity, so a redraw for the same search, as when a word is being
    // opened, keeps the scroll position.
    column->addWidget(scrolled(rows, model_.searched()), 1);

    auto* sources = new QHBoxLayout;
    sources->setSpacing(8);
    QLabel* from = plain(L("词条来源"), list);
    TextStyle::caption(from, true);
    sources->addWidget(from);
    QStringList names;
    if (fromCedict)
        names.append(QStringLiteral("CC-CEDICT"));
    names.append(QStringLiteral("ECDICT"));
    for (const QString& name : names) {
        // Looked up by exact name among the notices; it stays empty when none carries that name.
        QString url;
        for (const DictionarySources::Notice& notice : DictionarySources::notices())
            if (notice.name == name)
                url = notice.url;
        QPushButton* button = linkButton(name, list);
        button->setObjectName(QStringLiteral("source"));
        connect(button, &QPushButton::clicked, button, [url] { EntryView::openLink(QUrl(url)); });
        sources->addWidget(button);
    }
    sources->addStretch(1);
    column->addLayout(sources);
    return list;
}

} // namespace parvane
