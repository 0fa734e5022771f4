/*
 * Joins a free text field and a check box to two stored preferences and sizes the field to its
 * text. Each edit is written to the settings model at once, and a change reported by the model
 * runs refresh(), which replaces the text only where it differs. Both paths end in fitHeight(), so
 * the height follows typing as well as changes from elsewhere.
 */
#include "pages/settings/KeywordsPane.h"

#include "pages/settings/SettingsCard.h"
#include "pages/settings/SettingsControls.h"
#include "workspace/SettingsModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

namespace parvane {

KeywordsPane::KeywordsPane(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    SettingsModel& settings = context_.settings;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard(L("关键词"), QStringLiteral("highlighter"), this);
    stack->addWidget(card);

    keywords_ = new QPlainTextEdit;
    keywords_->setObjectName(Preferences::keywordText.name());
    keywords_->setPlaceholderText(L("用逗号或换行分隔"));
    keywords_->setAccessibleName(L("关键词和课程术语"));
    // Tab moves on to the next control instead of entering a tab character, so the keyboard can
    // leave the field.
    keywords_->setTabChangesFocus(true);
    keywords_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    card->add(keywords_);
    connect(keywords_, &QPlainTextEdit::textChanged, this, [this, &settings] {
        const QString typed = keywords_->toPlainText();
        if (typed != settings.text(Preferences::keywordText))
            settings.setText(Preferences::keywordText, typed);
        fitHeight();
    });

    highlight_ =
        SettingsControls::toggle(L("高亮关键词"), Preferences::highlightKeywords, settings);
    card->add(highlight_);
    card->add(
        SettingsControls::note(L("课程术语会作为语音识别提示，从下次开始翻译时生效。"), false));

    connect(&settings, &SettingsModel::preferenceChanged, this, [this](const QString& key) {
        if (Preferences::keywordText.is(key) || Preferences::highlightKeywords.is(key))
            refresh();
    });
    refresh();
}

void KeywordsPane::refresh() {
    const SettingsModel& settings = context_.settings;
    const QString stored = settings.text(Preferences::keywordText);
    // Only a change from elsewhere replaces the text, so typing keeps its cursor.
    if (keywords_->toPlainText() != stored) {
        // Without the blocker the textChanged handler would run in the middle of this replacement
        // and treat stored text as typed text. The height update it would have made is done by
        // fitHeight() below.
        const QSignalBlocker quiet(keywords_);
        keywords_->setPlainText(stored);
    }
    highlight_->setChecked(settings.flag(Preferences::highlightKeywords));
    fitHeight();
}

void KeywordsPane::fitHeight() {
    // Between 2 and 5 lines of the field's font, following the wrapped text.
    const QFontMetrics metrics(keywords_->font());
    // A block is one paragraph and may wrap into several lines. One not laid out yet can report 0
    // lines and still counts as 1. A paragraph wrapped into 3 lines plus an empty one gives 4; an
    // empty field gives 1, raised to 2; 9 lines are cut to 5.
    int lines = 0;
    for (QTextBlock block = keywords_->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 2, 5);
    // The fixed height covers the whole widget, so the space around the text is added; otherwise
    // the last counted line would be cut off. With 3 lines of 16 and a frame of 10 the height is
    // 58.
    const int frame = 2 * keywords_->frameWidth() +
                      int(2 * keywords_->document()->documentMargin()) +
                      keywords_->contentsMargins().top() + keywords_->contentsMargins().bottom();
    keywords_->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

} // namespace parvane
