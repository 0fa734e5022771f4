#include "pages/words/EntryView.h"

#include "dictionary/DictionarySources.h"
#include "display/WordPronouncer.h"
#include "pages/words/WordSymbols.h"
#include "records/WordsModel.h"
#include "widgets/SecondaryText.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace parvane {
namespace {

QLabel* text(const QString& content, QWidget* parent, bool selectable = true) {
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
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

QString projectPage(const QString& name) {
    for (const DictionarySources::Notice& notice : DictionarySources::notices())
        if (notice.name == name)
            return notice.url;
    return {};
}

QPushButton* link(const QString& title, const QUrl& url, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    styleAsLink(button);
    button->setToolTip(url.toString());
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    button->setFont(font);
    QObject::connect(button, &QPushButton::clicked, button, [url] { EntryView::openLink(url); });
    return button;
}

} // namespace

std::function<void(const QUrl&)>& EntryView::linkOpener() {
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    };
    return opener;
}

bool EntryView::openLink(const QUrl& url) {
    // Links come from data files: only web pages are opened, never another scheme.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    linkOpener()(url);
    return true;
}

QStringList EntryView::sourceNames(const VocabularyEntry& entry) {
    QStringList names;
    if (entry.glossaryReference)
        names.append(QStringLiteral("NZQA · NCEA"));
    else if (!entry.cedictMatch || !entry.phonetic.isEmpty() || !entry.english.isEmpty() ||
             entry.chinese != *entry.cedictMatch)
        names.append(QStringLiteral("ECDICT"));
    if (!entry.senses.isEmpty())
        names.append(QStringLiteral("Princeton WordNet"));
    if (entry.cedictMatch)
        names.append(QStringLiteral("CC-CEDICT"));
    return names;
}

QWidget* EntryView::pronunciation(const QString& word, WordPronouncer& speaker, QWidget* parent) {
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
                         [&speaker, word, locale] { speaker.play(word, locale); });
        layout->addWidget(button);
    }
    return row;
}

EntryView::EntryView(const VocabularyEntry& entry, bool allowSave, WordsModel& model,
                     WordPronouncer& speaker, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 10, 16);
    column->setSpacing(15);

    // Header: the headword, its transcription, the two voices.
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* word = text(entry.word, this);
    word->setObjectName(QStringLiteral("headword"));
    QFont large = word->font();
    large.setPointSizeF(26);
    large.setWeight(QFont::DemiBold);
    word->setFont(large);
    names->addWidget(word);
    if (!entry.phonetic.isEmpty()) {
        QLabel* phonetic = text(QLatin1Char('/') + entry.phonetic + QLatin1Char('/'), this);
        phonetic->setObjectName(QStringLiteral("phonetic"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        phonetic->setFont(mono);
        useSecondaryText(phonetic);
        names->addWidget(phonetic);
    }
    header->addLayout(names, 1);
    header->addWidget(pronunciation(entry.word, speaker, this), 0, Qt::AlignTop);
    column->addLayout(header);

    if (allowSave) {
        auto* row = new QHBoxLayout;
        auto* save = new QPushButton(
            wordSymbol(QStringLiteral("bookmark"), palette().color(QPalette::ButtonText)),
            L("加入单词本"), this);
        save->setObjectName(QStringLiteral("saveToBook"));
        connect(save, &QPushButton::clicked, this, [&model, entry] { model.beginSave(entry); });
        row->addWidget(save);
        if (!model.feedback().isEmpty()) {
            QLabel* feedback = text(model.feedback(), this, false);
            feedback->setObjectName(QStringLiteral("feedback"));
            TextStyle::caption(feedback, true);
            row->addWidget(feedback);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    column->addWidget(divider(this));

    auto* chinese = new QVBoxLayout;
    chinese->setSpacing(8);
    chinese->addWidget(headline(L("中文释义"), this));
    QLabel* chineseText = text(entry.chinese.isEmpty() ? L("词库暂无中文释义。")
                                                       : displayDictionaryText(entry.chinese),
                               this);
    chineseText->setObjectName(QStringLiteral("chinese"));
    chinese->addWidget(chineseText);
    column->addLayout(chinese);

    auto* english = new QVBoxLayout;
    english->setSpacing(9);
    english->addWidget(headline(L("英英释义"), this));
    if (!entry.senses.isEmpty()) {
        int number = 1;
        for (const WordSense& sense : entry.senses) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            QLabel* index = text(QString::number(number++), this, false);
            TextStyle::caption(index, true, true);
            index->setFixedWidth(22);
            row->addWidget(index, 0, Qt::AlignTop);
            auto* body = new QVBoxLayout;
            body->setSpacing(3);
            QLabel* part = text(LL(sense.part), this, false);
            TextStyle::caption(part, true);
            body->addWidget(part);
            QLabel* gloss = text(sense.gloss, this);
            gloss->setObjectName(QStringLiteral("gloss"));
            body->addWidget(gloss);
            row->addLayout(body, 1);
            english->addLayout(row);
        }
    } else {
        QLabel* plain =
            text(entry.english.isEmpty() ? L("词库暂无英文释义。") : entry.english, this);
        plain->setObjectName(QStringLiteral("english"));
        english->addWidget(plain);
    }
    column->addLayout(english);

    auto* examples = new QVBoxLayout;
    examples->setSpacing(8);
    examples->addWidget(headline(L("例句"), this));
    QStringList sentences;
    for (const WordSense& sense : entry.senses)
        sentences += sense.examples;
    if (sentences.isEmpty()) {
        QLabel* none = text(L("词库暂无例句。"), this, false);
        useSecondaryText(none);
        examples->addWidget(none);
    }
    for (const QString& sentence : sentences) {
        QLabel* block = text(sentence, this);
        block->setObjectName(QStringLiteral("example"));
        block->setMargin(8);
        block->setAutoFillBackground(true);
        QPalette fill = block->palette();
        QColor tint = fill.color(QPalette::WindowText);
        tint.setAlphaF(0.07f);
        fill.setColor(QPalette::Window, tint);
        block->setPalette(fill);
        examples->addWidget(block);
    }
    column->addLayout(examples);
    column->addWidget(divider(this));

    auto* sources = new QHBoxLayout;
    sources->setSpacing(12);
    QLabel* from = text(L("来源"), this, false);
    TextStyle::caption(from, true);
    sources->addWidget(from);
    for (const QString& name : sourceNames(entry)) {
        const QUrl url = name == QLatin1String("NZQA · NCEA") ? *entry.glossaryReference
                                                              : QUrl(projectPage(name));
        QPushButton* button = link(name, url, this);
        button->setObjectName(QStringLiteral("source"));
        sources->addWidget(button);
    }
    sources->addStretch(1);
    column->addLayout(sources);
    QLabel* note = text(L("发音由 espeak-ng 的英式和美式语音朗读。"), this, false);
    TextStyle::caption(note, true);
    column->addWidget(note);
    column->addStretch(1);
}

} // namespace parvane
