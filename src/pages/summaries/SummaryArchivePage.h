#pragma once

#include "ai/SummaryArchive.h"
#include "ai/views/SummarySheet.h"
#include "pages/summaries/SummaryList.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QSplitter;
class QStackedLayout;

namespace parvane {

class SummaryReportView;

/// The summaries page: the saved summaries newest first beside the selected one's detail (its
/// title, recording, span, the whole report, "查看摘要" for the summary sheet, and links to the
/// lessons behind it), a context menu to rename, and a toggle that hides the list for
/// reading. It draws a SummaryArchive and forwards input to it.
///
/// A change of the records (a caption filed during a session changes the lesson list every
/// few seconds) redraws only what it changed: list rows are updated in place, and a detail
/// that still shows the same report keeps its widgets, changing only its lesson links' texts,
/// so the reader keeps the place and a text selection; a detail built again for the same
/// summary (a new report) keeps its scroll position. While the page is hidden it notes the
/// change and redraws when shown. Main thread only.
class SummaryArchivePage : public QWidget {
    Q_OBJECT
public:
    SummaryArchivePage(RecordStore& store, SummaryArchive::ShowOriginal showOriginal,
                       QWidget* parent = nullptr);

    SummaryArchive& archive() const { return *archive_; }
    void setAccent(const QColor& accent) { accent_ = accent; }

    // For tests.
    SummaryList* list() const { return list_; }
    QWidget* detail() const { return detail_; }
    QPushButton* expandButton() const { return expand_; }
    QPushButton* openButton() const { return open_; }
    QList<QPushButton*> lessonLinks() const { return links_; }
    SummarySheet* sheet() const { return sheet_; }
    SummaryReportView* reportView() const { return reportView_; }

    /// Opens the summary sheet for the selected summary.
    void openSelected();
    /// Opens the rename sheet for the summary in row `row`.
    void renameRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// One lesson link of the detail as shown.
    struct LinkShown {
        QUuid lesson;
        QString title;
        QString when;
        bool operator==(const LinkShown&) const = default;
    };
    /// What the detail shows, to tell what a change changed.
    struct DetailShown {
        std::optional<SavedSummary> entry;
        bool expanded = false;
        QString name;
        QList<LinkShown> links;
        bool operator==(const DetailShown&) const = default;
    };

    void build();
    /// `rebuild`: everything anew (the interface language or the palette changed).
    void refresh(bool rebuild = false);
    void fillList();
    DetailShown detailOf() const;
    void fillDetail(const DetailShown& shown);

    SummaryArchive* archive_;
    QColor accent_;
    QLabel* title_ = nullptr;
    QLabel* error_ = nullptr;
    QStackedLayout* area_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QSplitter* split_ = nullptr;
    SummaryList* list_ = nullptr;
    QScrollArea* detailArea_ = nullptr;
    QWidget* detail_ = nullptr;
    QPushButton* expand_ = nullptr;
    QPushButton* open_ = nullptr;
    SummaryReportView* reportView_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* span_ = nullptr;
    QList<QPushButton*> links_;
    QList<QLabel*> linkWhens_;
    std::optional<DetailShown> shown_;
    QPointer<SummarySheet> sheet_;
    bool filling_ = false;
    bool stale_ = false; ///< the archive changed while the page was hidden
};

} // namespace parvane
