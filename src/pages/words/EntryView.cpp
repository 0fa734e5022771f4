#include "pages/words/EntryView.h"

#include "dictionary/DictionarySources.h"
#include "display/WordPronouncer.h"
#include "pages/words/WordSymbols.h"
#include "pages/words/WrappingLabel.h"
#include "platform/WebAddress.h"
#include "records/WordsModel.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace parvane {
namespace {

QLabel* text(const QString& content, QWidget* parent, bool selectable = true) {
    auto* label = new WrappingLabel(parent);
    label->setText(content);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* headline(const QString& content, QWidget* parent) {
    QLabel* label = text(content, parent, false);
    TextStyle::headline(label);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QPushButton* link(QWidget* parent) {
    auto* button = new QPushButton(parent);
    styleAsLink(button);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    button->setFont(font);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { EntryView::openLink(button->property("url").toUrl()); });
    return button;
}

// The two voices' buttons; `word` is asked at each press, so a reused row speaks the word
// shown now.
QWidget* voices(std::function<QString()> word, WordPronouncer& speaker, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const struct {
        const char* label;
        const char* tip;
        const char* locale;
    } buttons[] = {{"英式", "英式发音", "en-GB"}, {"美式", "美式发音", "en-US"}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(wordSymbol(QStringLiteral("speaker.wave.2"),
                                                  row->palette().color(QPalette::ButtonText)),
                                       L(b.label), row);
        button->setToolTip(L(b.tip));
        button->setObjectName(QString::fromLatin1(b.locale));
        TextStyle::small(button);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        const QString locale = QString::fromLatin1(b.locale);
        QObject::connect(button, &QPushButton::clicked, button,
                         [&speaker, word, locale] { speaker.play(word(), locale); });
        layout->addWidget(button);
    }
    return row;
}

// The subject glossary's name on the sources line (not a catalog key: shown as it stands).
QString glossarySourceName() {
    return QStringLiteral("NZQA · NCEA");
}

// Fills the caches of a row's size, so the layout pass after this turn finds them and the
// time they cost is counted in the turn that filled the row.
void measure(QWidget* row, int width) {
    row->sizeHint();
    row->minimumSizeHint();
    if (width > 0)
        row->heightForWidth(width);
}

} // namespace

std::function<void(const QUrl&)>& EntryView::linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

bool EntryView::isWebAddress(const QUrl& url) {
    return parvane::isWebAddress(url);
}

bool EntryView::openLink(const QUrl& url) {
    // Links come from data files: only web pages are opened, never another scheme.
    if (!isWebAddress(url))
        return false;
    linkOpener()(url);
    return true;
}

QStringList EntryView::sourceNames(const VocabularyEntry& entry) {
    QStringList names;
    if (entry.glossaryReference)
        names.append(glossarySourceName());
    else if (!entry.cedictMatch || !entry.phonetic.isEmpty() || !entry.english.isEmpty() ||
             entry.chinese != *entry.cedictMatch)
        names.append(QStringLiteral("ECDICT"));
    if (!entry.senses.isEmpty())
        names.append(QStringLiteral("Princeton WordNet"));
    if (entry.cedictMatch)
        names.append(QStringLiteral("CC-CEDICT"));
    return names;
}

std::chrono::microseconds& EntryView::sliceBudget() {
    static std::chrono::microseconds budget{1000};
    return budget;
}

QWidget* EntryView::pronunciation(const QString& word, WordPronouncer& speaker, QWidget* parent) {
    return voices([word] { return word; }, speaker, parent);
}

EntryView::EntryView(const VocabularyEntry& entry, bool allowSave, WordsModel& model,
                     WordPronouncer& speaker, QWidget* parent)
    : QWidget(parent), model_(model), speaker_(speaker), allowSave_(allowSave) {
    // The entry grows downwards while its rows are filled: a taller view repaints only what
    // comes into sight, not the rows already drawn.
    setAttribute(Qt::WA_StaticContents);
    slice_ = new QTimer(this);
    slice_->setSingleShot(true);
    slice_->setInterval(0);
    connect(slice_, &QTimer::timeout, this, [this] { fillRows(sliceBudget()); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 10, 16);
    column->setSpacing(15);

    // Header: the headword, its transcription, the two voices.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    word_ = text(QString(), this);
    word_->setObjectName(QStringLiteral("headword"));
    QFont large = word_->font();
    large.setPointSizeF(26);
    large.setWeight(QFont::DemiBold);
    word_->setFont(large);
    names->addWidget(word_);
    phonetic_ = text(QString(), this);
    phonetic_->setObjectName(QStringLiteral("phonetic"));
    phonetic_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    useSecondaryText(phonetic_);
    names->addWidget(phonetic_);
    header->addLayout(names, 1);
    header->addWidget(voices([this] { return entry_.word; }, speaker_, this), 0, Qt::AlignTop);
    column->addLayout(header);

    if (allowSave_) {
        auto* row = new QHBoxLayout;
        auto* save = new QPushButton(
            wordSymbol(QStringLiteral("bookmark"), palette().color(QPalette::ButtonText)),
            L("加入单词本"), this);
        save->setObjectName(QStringLiteral("saveToBook"));
        connect(save, &QPushButton::clicked, this, [this] { model_.beginSave(entry_); });
        row->addWidget(save);
        feedback_ = text(QString(), this, false);
        feedback_->setObjectName(QStringLiteral("feedback"));
        TextStyle::caption(feedback_, true);
        row->addWidget(feedback_);
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addWidget(divider(this));

    auto* chinese = new QVBoxLayout;
    chinese->setSpacing(8);
    chinese->addWidget(headline(L("中文释义"), this));
    chinese_ = text(QString(), this);
    chinese_->setObjectName(QStringLiteral("chinese"));
    chinese->addWidget(chinese_);
    column->addLayout(chinese);

    senseColumn_ = new QVBoxLayout;
    senseColumn_->setSpacing(9);
    englishTitle_ = headline(L("英英释义"), this);
    senseColumn_->addWidget(englishTitle_);
    english_ = text(QString(), this);
    english_->setObjectName(QStringLiteral("english"));
    senseColumn_->addWidget(english_);
    column->addLayout(senseColumn_);

    exampleColumn_ = new QVBoxLayout;
    exampleColumn_->setSpacing(8);
    examplesTitle_ = headline(L("例句"), this);
    exampleColumn_->addWidget(examplesTitle_);
    noExamples_ = text(L("词库暂无例句。"), this, false);
    useSecondaryText(noExamples_);
    exampleColumn_->addWidget(noExamples_);
    column->addLayout(exampleColumn_);
    lowerDivider_ = divider(this);
    column->addWidget(lowerDivider_);

    sourcesRow_ = new QHBoxLayout;
    sourcesRow_->setSpacing(12);
    from_ = text(L("来源"), this, false);
    TextStyle::caption(from_, true);
    sourcesRow_->addWidget(from_);
    sourcesRow_->addStretch(1);
    column->addLayout(sourcesRow_);
    note_ = text(L("发音由 espeak-ng 的英式和美式语音朗读。"), this, false);
    TextStyle::caption(note_, true);
    column->addWidget(note_);
    column->addStretch(1);

    // The rows of a screenful made with the view: the first entry then fills rows that are
    // already there, as every later one does, instead of making dozens of labels in one turn.
    for (int i = 0; i < preparedSenses; ++i)
        addSenseRow();
    for (int i = 0; i < preparedExamples; ++i)
        addExampleBlock();
    warmFonts();
    setEntry(entry);
}

void EntryView::warmFonts() {
    // Once a process: the first entry would otherwise pay, within one turn, for opening the
    // fallback fonts of its scripts (the Chinese definition, the phonetic alphabet) in each font
    // of the view, and for rendering their first glyphs.
    static bool warmed = false;
    if (warmed)
        return;
    warmed = true;
    static const QString sample =
        QStringLiteral("Aa Zz 09 /ˈæŋəʊʃθðː/ 中文释义，例句；的是了（）“”");
    QList<QFont> fonts;
    for (QLabel* label : findChildren<QLabel*>())
        if (!fonts.contains(label->font()))
            fonts.append(label->font());
    // Wide and tall enough that every glyph lands inside, so none is skipped as out of sight.
    QImage image(1200, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const QFont& font : fonts) {
        painter.setFont(font);
        painter.drawText(QPointF(0, 48), sample);
    }
}

void EntryView::setEntry(const VocabularyEntry& entry) {
    if (drawn_ && entry == entry_) {
        refresh();
        return;
    }
    drawn_ = true;
    entry_ = entry;
    examples_.clear();
    for (const WordSense& sense : entry_.senses)
        examples_ += sense.examples;

    word_->setText(entry_.word);
    phonetic_->setText(QLatin1Char('/') + entry_.phonetic + QLatin1Char('/'));
    phonetic_->setVisible(!entry_.phonetic.isEmpty());
    refresh();
    chinese_->setText(entry_.chinese.isEmpty() ? L("词库暂无中文释义。")
                                               : displayDictionaryText(entry_.chinese));
    english_->setText(entry_.english.isEmpty() ? L("词库暂无英文释义。") : entry_.english);
    english_->setVisible(entry_.senses.isEmpty());

    // The previous entry's rows go out of sight before any row is filled for this one.
    for (qsizetype i = 0; i < sensesShown_; ++i)
        senses_[i].row->hide();
    for (qsizetype i = 0; i < examplesShown_; ++i)
        exampleBlocks_[i]->hide();
    for (QPushButton* button : sourceLinks_)
        button->hide();
    if (glossarySource_)
        glossarySource_->hide();
    for (QWidget* part :
         std::initializer_list<QWidget*>{examplesTitle_, noExamples_, lowerDivider_, from_, note_})
        part->hide();
    sensesShown_ = 0;
    examplesShown_ = 0;
    finished_ = false;
    slice_->stop();
    // The turn that shows the entry also lays out and draws its header: it fills one row, and
    // the rows come into sight over the next turns, a few each, in order. Every turn, its
    // layout and the drawing of what it brought into sight stay short together.
    fillRows(std::chrono::microseconds(0));
}

void EntryView::refresh() {
    if (!feedback_)
        return;
    feedback_->setText(model_.feedback());
    feedback_->setVisible(!model_.feedback().isEmpty());
}

void EntryView::fillRows(std::chrono::microseconds spend) {
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = std::chrono::nanoseconds(spend).count();
    const int width = layout()->contentsRect().width();
    do {
        if (!fillNext(width)) {
            finished_ = true;
            emit completed();
            return;
        }
    } while (clock.nsecsElapsed() < budget);
    slice_->start();
}

bool EntryView::fillNext(int width) {
    if (sensesShown_ < entry_.senses.size()) {
        showSense(sensesShown_++, width);
        return true;
    }
    if (examplesTitle_->isHidden()) {
        examplesTitle_->show();
        noExamples_->setVisible(examples_.isEmpty());
        return true;
    }
    if (examplesShown_ < examples_.size()) {
        showExample(examplesShown_++, width);
        return true;
    }
    if (note_->isHidden()) {
        showSources();
        return true;
    }
    return false;
}

void EntryView::showBelow(QWidget* part) {
    // Shown below the view's bottom, where nothing is drawn: showing paints a part where it
    // stands, and a part not laid out yet stands at the top, over the rows on screen. The
    // layout then puts it in its place.
    part->move(0, height());
    part->show();
}

EntryView::SenseRow EntryView::addSenseRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* number = text(QString::number(senses_.size() + 1), row, false);
    TextStyle::caption(number, true, true);
    number->setFixedWidth(22);
    layout->addWidget(number, 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setSpacing(3);
    QLabel* part = text(QString(), row, false);
    TextStyle::caption(part, true);
    body->addWidget(part);
    QLabel* gloss = text(QString(), row);
    gloss->setObjectName(QStringLiteral("gloss"));
    body->addWidget(gloss);
    layout->addLayout(body, 1);
    row->hide();
    senseColumn_->addWidget(row);
    senses_.append({row, number, part, gloss});
    return senses_.last();
}

QLabel* EntryView::addExampleBlock() {
    QLabel* block = text(QString(), this);
    block->setObjectName(QStringLiteral("example"));
    block->setMargin(8);
    block->setAutoFillBackground(true);
    QPalette fill = block->palette();
    QColor tint = fill.color(QPalette::WindowText);
    tint.setAlphaF(0.07f);
    fill.setColor(QPalette::Window, tint);
    block->setPalette(fill);
    block->hide();
    exampleColumn_->addWidget(block);
    exampleBlocks_.append(block);
    return block;
}

void EntryView::showSense(qsizetype index, int width) {
    const SenseRow row = index < senses_.size() ? senses_[index] : addSenseRow();
    // Shown before its texts change: showing lays a row out at once, with the texts it has.
    const WordSense& sense = entry_.senses[index];
    showBelow(row.row);
    row.part->setText(LL(sense.part));
    row.gloss->setText(sense.gloss);
    measure(row.row, width);
}

void EntryView::showExample(qsizetype index, int width) {
    QLabel* block = index < exampleBlocks_.size() ? exampleBlocks_[index] : addExampleBlock();
    showBelow(block);
    block->setText(examples_[index]);
    measure(block, width);
}

void EntryView::showSources() {
    if (projectPages_.isEmpty())
        for (const DictionarySources::Notice& notice : DictionarySources::notices())
            projectPages_.insert(notice.name, notice.url);
    qsizetype links = 0;
    for (const QString& name : sourceNames(entry_)) {
        const bool glossary = name == glossarySourceName();
        const QUrl url = glossary ? *entry_.glossaryAddress() : QUrl(projectPages_.value(name));
        if (glossary && !isWebAddress(url)) {
            // Reference text that is no address: the source is named, with nothing to open.
            if (!glossarySource_) {
                glossarySource_ = text(name, this, false);
                glossarySource_->setObjectName(QStringLiteral("source"));
                TextStyle::caption(glossarySource_, true);
                sourcesRow_->insertWidget(sourcesRow_->indexOf(from_) + 1, glossarySource_);
            }
            glossarySource_->setToolTip(url.isRelative() ? url.path(QUrl::FullyDecoded)
                                                         : url.toString());
            glossarySource_->show();
            continue;
        }
        if (links == sourceLinks_.size()) {
            QPushButton* button = link(this);
            button->setObjectName(QStringLiteral("source"));
            // Before the stretch that closes the line.
            sourcesRow_->insertWidget(int(sourcesRow_->count()) - 1, button);
            sourceLinks_.append(button);
        }
        QPushButton* button = sourceLinks_[links++];
        button->setText(name);
        button->setToolTip(url.toString());
        button->setProperty("url", url);
        button->show();
    }
    lowerDivider_->show();
    from_->show();
    note_->show();
}

} // namespace parvane
