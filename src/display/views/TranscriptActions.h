#pragma once

#include "platform/Defaults.h"
#include "workspace/DisplayOptions.h"

#include <QString>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace parvane {

/// The bar above a transcript (the live page's and a history record's): how it is shown —
/// bubbles or full text, and in full text which language side — bound to the window-wide
/// preferences "transcriptLayout" and "transcriptLanguage" of `store`, and in the full layout
/// copying the shown text to the clipboard and exporting it as a UTF-8 plain-text file. A
/// failed export shows "导出失败：…" under the controls until the next successful one, or until
/// the bar stands over another transcript (`startFresh`).
///
/// The host gives the shown text and the proposed file name and keeps them current; the bar
/// follows the two preferences by itself, also when another view changes them. The controls
/// stand in one row when they fit, else in two; `compact` keeps one row with icon-only action
/// buttons (their texts stay as tooltips). Main thread only.
class TranscriptActions : public QWidget {
    Q_OBJECT
public:
    explicit TranscriptActions(Defaults store, bool compact = false, QWidget* parent = nullptr);

    /// The full text as shown; what copying and exporting use.
    void setText(const QString& text);
    /// The shown text, made only when it is copied or exported (a live transcript, whose
    /// full text would otherwise be joined again at every draft); `hasText` enables the two
    /// buttons meanwhile. Replaces a text given with `setText`.
    void setTextSource(std::function<QString()> source, bool hasText);
    /// The text copying and exporting use.
    QString text() const { return source_ ? source_() : text_; }
    /// The file name the export proposes (".txt" is added).
    void setFileName(const QString& name);
    const QString& fileName() const { return fileName_; }

    TranscriptLayout layoutChoice() const;
    TranscriptLanguage languageChoice() const;

    /// The row of action buttons, where further actions of the transcript (its summary) go.
    QHBoxLayout* actionControls() const { return actions_; }

    QToolButton* bubblesButton() const { return bubbles_; }
    QToolButton* fullButton() const { return full_; }
    QComboBox* languagePicker() const { return language_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* exportButton() const { return export_; }
    QLabel* exportError() const { return exportError_; }

    /// The bar now stands over another transcript (another record, a new session): a red
    /// export line of the earlier one goes.
    void startFresh();

    /// Copies the shown text (the copy button).
    void copyText();
    /// Opens the save dialog and writes the shown text (the export button).
    void exportText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relabel();
    void refresh();
    void arrange();
    void preferenceChanged(const QString& key);

    Defaults store_;
    bool compact_;
    bool twoRows_ = false;
    QString text_;
    std::function<QString()> source_;
    bool hasText_ = false;
    QString fileName_;
    QGridLayout* grid_;
    QWidget* display_;
    QWidget* actionsBox_;
    QHBoxLayout* actions_;
    QButtonGroup* layoutGroup_;
    QToolButton* bubbles_;
    QToolButton* full_;
    QComboBox* language_;
    QToolButton* copy_;
    QToolButton* export_;
    QLabel* exportError_;
};

} // namespace parvane
