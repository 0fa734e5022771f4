#pragma once

#include "pages/history/HistoryContext.h"
#include "records/Lesson.h"
#include "records/RecordError.h"
#include "workspace/DisplayOptions.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace parvane {

class HistoryBrowser;
class SummaryButton;
class TranscriptActions;
class TranscriptColumn;

/// The detail pane of the history page for the selected record: its name with the
/// reading-width button and its actions (continue, rename and move to recently deleted, or
/// restore), its day and language pair, the deletion line, the transcript action bar and the
/// transcript as bubbles or full text, as the window-wide preferences choose. Main thread only.
class RecordDetail : public QWidget {
    Q_OBJECT
public:
    RecordDetail(HistoryContext context, HistoryBrowser& browser, QWidget* parent = nullptr);
    /// Closes an open summary sheet first.
    ~RecordDetail() override;

    /// Shows `lesson` (with its captions, or a list entry whose captions are read from its
    /// file); a record of another id starts with a fresh action bar.
    void setLesson(const Lesson& lesson);
    /// Lets the shown record and its captions go (no record is selected).
    void release();
    /// The record shown, as it was given.
    const Lesson& lesson() const { return lesson_; }
    /// The captions shown.
    const QList<Caption>& captions() const { return captions_; }
    /// Re-reads the enabling state (a start or a session began or ended).
    void refreshControls();
    /// Reads the record's captions from its file again (a continue that could not read them).
    void readAgain();
    /// Why the record's captions could not be read; none while they could.
    const std::optional<RecordError>& readError() const { return readError_; }

    QLabel* nameLabel() const { return name_; }
    QLabel* infoLabel() const { return info_; }
    QLabel* deletionLabel() const { return deletion_; }
    /// The red line of a record whose file cannot be read.
    QLabel* readFailureLabel() const { return readFailure_; }
    QToolButton* expandButton() const { return expand_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* continueButton() const { return continue_; }
    QToolButton* menuButton() const { return menuButton_; }
    QAction* renameAction() const { return rename_; }
    QAction* trashAction() const { return trash_; }
    TranscriptActions* actions() const { return actions_; }
    /// The action bar's summary button.
    SummaryButton* summaryButton() const { return summary_; }
    TranscriptColumn* transcript() const { return column_; }

signals:
    /// The user asked to rename this record.
    void renameRequested(const Lesson& lesson);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relabel();
    void readCaptions(const Lesson& lesson);
    void captionFiled(const QUuid& id, const Caption& caption, quint64 before);
    /// Shows what changed while the pane was hidden (filed captions, a preference).
    void catchUp();
    /// Shows the transcript anew; `appended`: it is the one shown with that many captions
    /// more at its end, which are all the column and the full text look at.
    void refreshTranscript(qsizetype appended = 0);
    /// The full text of the captions in `language`, continued with the `appended` last ones
    /// where the text of the others is at hand.
    QString fullText(TranscriptLanguage language, qsizetype appended);
    void moveToTrash();
    void restore();

    HistoryContext context_;
    HistoryBrowser& browser_;
    Lesson lesson_;
    QList<Caption> captions_;
    CaptionOutline outline_; ///< of `captions_`, as the entry gave it
    /// The lesson as its summary sheet last sent it, saved with the report that comes back.
    std::optional<Lesson> summarised_;
    std::optional<RecordError> readError_;
    /// A caption filed and not yet in `captions_` (filed while hidden); `added` when it is new
    /// to the lesson rather than a revision of one of its captions.
    struct Filed {
        Caption caption;
        bool added = false;
    };
    QList<Filed> filed_;
    /// The full text last shown: of which captions (the first `captions` of `captions_`), in
    /// which language and code.
    struct FullText {
        QString text;
        qsizetype captions = 0;
        TranscriptLanguage language = TranscriptLanguage::translated;
        QString code;
    };
    std::optional<FullText> fullText_;
    bool transcriptStale_ = false; ///< a preference changed while hidden
    bool held_ = false;
    QLabel* name_;
    QToolButton* expand_;
    QPushButton* restore_;
    QPushButton* continue_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QAction* rename_;
    QAction* trash_;
    QLabel* info_;
    QLabel* deletion_;
    QLabel* readFailure_;
    TranscriptActions* actions_;
    SummaryButton* summary_ = nullptr;
    TranscriptColumn* column_;
};

} // namespace parvane
