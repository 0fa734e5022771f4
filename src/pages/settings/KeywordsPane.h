#pragma once

#include "pages/settings/SettingsContext.h"

#include <QWidget>

class QCheckBox;
class QPlainTextEdit;

namespace parvane {

/// The keywords pane: the free text of keywords and course terms ("keywordText", stored
/// exactly as typed, at every edit), whether they are highlighted ("highlightKeywords"), and
/// the note that they serve as recognition hints from the next start. The field grows from 2
/// to 5 lines; longer text scrolls inside it. No control is disabled.
class KeywordsPane : public QWidget {
    Q_OBJECT
public:
    explicit KeywordsPane(SettingsContext& context, QWidget* parent = nullptr);

    QPlainTextEdit* keywords() const { return keywords_; }
    QCheckBox* highlight() const { return highlight_; }

private:
    void refresh();
    void fitHeight();

    SettingsContext& context_;
    QPlainTextEdit* keywords_ = nullptr;
    QCheckBox* highlight_ = nullptr;
};

} // namespace parvane
