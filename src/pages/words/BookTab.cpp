#include "pages/words/BookTab.h"

#include "pages/words/EntryView.h"
#include "pages/words/TabContent.h"
#include "pages/words/WordSymbols.h"
#include "records/WordsModel.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/ButtonText.h"
#include "widgets/LineLimitedLabel.h"
#include "widgets/SecondaryText.h"
#include "widgets/SegmentButton.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace parvane {
namespace {

QLabel* plain(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    styleAsLink(button);
    return button;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// A word row whose context menu removes the word at once.
class WordRow : public QWidget {
public:
    WordRow(std::function<void()> remove, QWidget* parent)
        : QWidget(parent), remove_(std::move(remove)) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override {
        // Not a nested event loop: the row can go while the menu is open (a sign-out).
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* action = menu->addAction(L("从单词本移除"));
        action->setObjectName(QStringLiteral("removeWord"));
        connect(action, &QAction::triggered, this,
                [this] { QTimer::singleShot(0, this, remove_); });
        menu->popup(event->globalPos());
    }

private:
    std::function<void()> remove_;
};

} // namespace

BookTab::BookTab(WordsModel& model, WordPronouncer& speaker, QWidget* parent)
    : QWidget(parent), model_(model), speaker_(speaker) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(11);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(6);
    crumbs_ = new QScrollArea(this);
    crumbs_->setObjectName(QStringLiteral("breadcrumbs"));
    crumbs_->setFrameShape(QFrame::NoFrame);
    crumbs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbs_->setWidgetResizable(true);
    crumbs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The open folder stays in sight at the trailing end: the scroll range changes whenever the
    // strip or its row of crumbs changes width, and the view follows it to the end.
    connect(crumbs_->horizontalScrollBar(), &QScrollBar::rangeChanged, crumbs_,
            [bar = crumbs_->horizontalScrollBar()](int, int maximum) { bar->setValue(maximum); });
    toolbar->addWidget(crumbs_, 1);
    toolbar->addSpacing(6);
    newFolder_ = new QPushButton(this);
    newFolder_->setObjectName(QStringLiteral("newFolder"));
    TextStyle::small(newFolder_);
    addWord_ = new QPushButton(this);
    addWord_->setObjectName(QStringLiteral("addWord"));
    addWord_->setDefault(true);
    TextStyle::small(addWord_);
    toolbar->addWidget(newFolder_);
    toolbar->addWidget(addWord_);
    layout_->addLayout(toolbar);
    connect(newFolder_, &QPushButton::clicked, this, &BookTab::newFolderRequested);
    connect(addWord_, &QPushButton::clicked, this, &BookTab::addWordRequested);

    auto* memory = new QHBoxLayout;
    memory->setSpacing(0);
    // The picker is one control to assistive technology, named by its hidden title.
    maskPicker_ = new QWidget(this);
    maskPicker_->setObjectName(QStringLiteral("maskPicker"));
    auto* segments = new QHBoxLayout(maskPicker_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    readWithRole(maskPicker_, QAccessible::Grouping);
    auto* group = new QButtonGroup(this);
    for (WordMask mask : allWordMasks) {
        auto* segment = new SegmentButton(maskPicker_);
        readAs(segment, ButtonRole::choice);
        segment->setObjectName(QStringLiteral("mask:") + rawValue(mask));
        TextStyle::small(segment);
        group->addButton(segment);
        masks_.append(segment);
        segments->addWidget(segment);
        // Followed on the check, as the page's tabs are.
        connect(segment, &QPushButton::toggled, this, [this, mask](bool checked) {
            if (checked)
                model_.setMask(mask);
        });
    }
    memory->addWidget(maskPicker_);
    memory->addStretch(1);
    feedback_ = plain(QString(), this);
    feedback_->setObjectName(QStringLiteral("feedback"));
    TextStyle::caption(feedback_, true);
    memory->addWidget(feedback_);
    layout_->addLayout(memory);
    refresh();
}

void BookTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

QWidget* BookTab::buildBreadcrumbs() {
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QPushButton* top = linkButton(L("单词本"), strip);
    top->setObjectName(QStringLiteral("crumb"));
    connect(top, &QPushButton::clicked, this, [this] { model_.openFolder(std::nullopt); });
    row->addWidget(top);
    if (const std::optional<WordFolder> current = model_.currentFolder())
        for (const WordFolder& folder : model_.book().folderPath(*current)) {
            auto* chevron = new QLabel(strip);
            chevron->setPixmap(
                wordSymbol(QStringLiteral("chevron.right"), secondaryColor(palette()), 10)
                    .pixmap(10, 10));
            row->addWidget(chevron);
            QPushButton* crumb = linkButton(buttonText(folder.name), strip);
            crumb->setObjectName(QStringLiteral("crumb"));
            crumb->setToolTip(folder.name);
            const QUuid id = folder.id;
            connect(crumb, &QPushButton::clicked, this, [this, id] { model_.openFolder(id); });
            row->addWidget(crumb);
        }
    row->addStretch(1);
    return strip;
}

QWidget* BookTab::buildRow(const BookWord& word, QWidget* parent) {
    auto* row = new WordRow([this, word] { model_.book().removeWord(word); }, parent);
    row->setObjectName(QStringLiteral("wordRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 11, 0, 11);
    layout->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    const bool masked = model_.masked(word);
    const WordMask mask = model_.mask();
    const auto englishLine = [row](const QString& text) {
        QLabel* english = plain(text, row);
        english->setObjectName(QStringLiteral("wordEnglish"));
        english->setTextInteractionFlags(Qt::TextSelectableByMouse);
        TextStyle::headline(english);
        return english;
    };
    const auto chineseLine = [row](const QString& text) {
        QLabel* chinese = new LineLimitedLabel(text, 2, row);
        chinese->setObjectName(QStringLiteral("wordChinese"));
        TextStyle::callout(chinese);
        useSecondaryText(chinese);
        return chinese;
    };
    const auto revealButton = [this, row, word](const QString& text, QLabel* line) {
        QPushButton* reveal = linkButton(text, row);
        // A button is taller than a line of text: it takes the height of the line it covers,
        // so that covering or uncovering a row never moves the rows below it.
        reveal->setFixedHeight(line->sizeHint().height());
        delete line;
        connect(reveal, &QPushButton::clicked, this, [this, word] { model_.reveal(word); });
        return reveal;
    };
    // The reveal buttons go in aligned: a fixed-width item would cap the column at its own
    // width and leave the rest of the row to the voices.
    if (masked && mask == WordMask::english) {
        QPushButton* reveal = revealButton(L("显示英文"), englishLine(word.entry.word));
        reveal->setObjectName(QStringLiteral("revealEnglish"));
        texts->addWidget(reveal, 0, Qt::AlignLeft);
    } else {
        texts->addWidget(englishLine(word.entry.word));
    }
    if (masked && mask == WordMask::chinese) {
        // As tall as a one-line meaning.
        QPushButton* reveal = revealButton(L("显示中文"), chineseLine(L("显示中文")));
        reveal->setObjectName(QStringLiteral("revealChinese"));
        texts->addWidget(reveal, 0, Qt::AlignLeft);
    } else {
        texts->addWidget(chineseLine(word.entry.chinese.isEmpty()
                                         ? L("暂无中文释义")
                                         : displayDictionaryText(word.entry.chinese)));
    }
    layout->addLayout(texts, 1);
    layout->addWidget(EntryView::pronunciation(word.entry.word, speaker_, row));
    auto* details = new QPushButton(row);
    details->setObjectName(QStringLiteral("details"));
    details->setIcon(
        wordSymbol(QStringLiteral("arrow.up.right.square"), palette().color(QPalette::ButtonText)));
    details->setFlat(true);
    details->setAccessibleName(L("查看详情"));
    details->setToolTip(L("查看完整释义与例句"));
    connect(details, &QPushButton::clicked, this, [this, word] { model_.setSelectedWord(word); });
    layout->addWidget(details);
    return row;
}

void BookTab::refresh() {
    newFolder_->setText(L("新建夹"));
    newFolder_->setIcon(
        wordSymbol(QStringLiteral("folder.badge.plus"), palette().color(QPalette::ButtonText)));
    addWord_->setText(L("添加单词"));
    addWord_->setIcon(wordSymbol(QStringLiteral("plus"), palette().color(QPalette::ButtonText)));
    maskPicker_->setAccessibleName(L("记忆方式"));
    for (int i = 0; i < masks_.size(); ++i) {
        masks_[i]->setText(LL(rawValue(allWordMasks[size_t(i)])));
        masks_[i]->setChecked(allWordMasks[size_t(i)] == model_.mask());
    }
    feedback_->setText(model_.feedback());
    feedback_->setVisible(!model_.feedback().isEmpty());

    if (QWidget* oldStrip = crumbs_->takeWidget()) {
        oldStrip->hide();
        oldStrip->setParent(nullptr);
        oldStrip->deleteLater(); // its button may be the one being clicked
    }
    crumbs_->setWidget(buildBreadcrumbs());
    crumbs_->setFixedHeight(crumbs_->widget()->sizeHint().height());
    // A new row of the same width as the old one changes no range: it is scrolled here.
    QTimer::singleShot(0, crumbs_, [area = crumbs_] {
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
    });

    int position = 0;
    if (auto* old = qobject_cast<QScrollArea*>(content_))
        position = old->verticalScrollBar()->value();
    QWidget* next = nullptr;
    const QList<WordFolder> folders = model_.subfolders();
    const QList<BookWord> words = model_.folderWords();
    if (folders.isEmpty() && words.isEmpty()) {
        next = new QWidget;
        next->setObjectName(QStringLiteral("emptyBook"));
        auto* column = new QVBoxLayout(next);
        column->addStretch(1);
        auto* icon = new QLabel(next);
        icon->setPixmap(
            wordSymbol(QStringLiteral("folder"), secondaryColor(palette()), 40).pixmap(40, 40));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel* title = plain(L("这里还没有单词"), next);
        title->setAlignment(Qt::AlignCenter);
        TextStyle::headline(title);
        column->addWidget(title);
        QLabel* hint = plain(L("可以新建单词夹，或直接添加英文单词。"), next);
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        useSecondaryText(hint);
        column->addWidget(hint);
        column->addStretch(2);
    } else {
        auto* area = new QScrollArea;
        area->setObjectName(QStringLiteral("bookList"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        auto* list = new QWidget;
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 10, 0);
        column->setSpacing(0);
        for (const WordFolder& folder : folders) {
            auto* button = new QPushButton(list);
            button->setObjectName(QStringLiteral("folderRow"));
            button->setAccessibleName(folder.name);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            auto* inner = new QHBoxLayout(button);
            inner->setContentsMargins(0, 10, 0, 10);
            auto* icon = new QLabel(button);
            icon->setPixmap(
                wordSymbol(QStringLiteral("folder"), palette().color(QPalette::WindowText))
                    .pixmap(16, 16));
            inner->addWidget(icon);
            QLabel* name = plain(folder.name, button);
            inner->addWidget(name, 1);
            auto* chevron = new QLabel(button);
            chevron->setPixmap(
                wordSymbol(QStringLiteral("chevron.right"), secondaryColor(palette()), 12)
                    .pixmap(12, 12));
            inner->addWidget(chevron);
            for (QLabel* label : {icon, name, chevron})
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setMinimumHeight(inner->sizeHint().height());
            const QUuid id = folder.id;
            connect(button, &QPushButton::clicked, this, [this, id] { model_.openFolder(id); });
            column->addWidget(button);
            column->addWidget(divider(list));
        }
        for (const BookWord& word : words) {
            column->addWidget(buildRow(word, list));
            column->addWidget(divider(list));
        }
        column->addStretch(1);
        area->setWidget(list);
        if (position > 0)
            QTimer::singleShot(0, area,
                               [area, position] { area->verticalScrollBar()->setValue(position); });
        next = area;
    }
    TabContent::replace(layout_, content_, next);
}

} // namespace parvane
