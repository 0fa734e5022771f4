/*
 * Shows the saved summaries as a list beside a reading area for the selected one, or a notice when
 * there are none. Choosing, expanding, renaming and regenerating go to the archive object, and its
 * changed signal leads back to refresh(), which fills the list and compares a snapshot of the
 * wanted detail with the last one drawn. While the page is hidden a change only marks it stale,
 * and showEvent() catches up. build() must run before refresh(), which writes to the widgets made
 * there.
 */
#include "pages/summaries/SummaryArchivePage.h"

#include "ai/views/SummaryReportView.h"
#include "ai/views/SummarySheet.h"
#include "pages/summaries/SummaryList.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/RecordRenameEditor.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace parvane {
namespace {

// Plain text format keeps a title or transcript that contains markup from being rendered as rich
// text.
QLabel* plainLabel(const QString& text, QWidget* parent, bool selectable = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// Centres a symbol, a heading and a description between two stretches. The optional out pointers
// let the caller set the texts later, as refresh() does when the language changes.
QWidget* unavailable(const QString& title, const QString& description, QWidget* parent,
                     QLabel** titleOut = nullptr, QLabel** descriptionOut = nullptr) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* picture = new QLabel(box);
    picture->setPixmap(
        symbolIcon(QStringLiteral("list.bullet.rectangle"), secondaryColor(box->palette()), 40)
            .pixmap(40, 40));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    QLabel* heading = plainLabel(title, box);
    heading->setAlignment(Qt::AlignCenter);
    TextStyle::headline(heading);
    column->addWidget(heading);
    QLabel* detail = plainLabel(description, box);
    detail->setAlignment(Qt::AlignCenter);
    useSecondaryText(detail);
    // An empty description would still take a line and its spacing, so it is hidden. A caller that
    // fills it in later has to show it.
    detail->setVisible(!description.isEmpty());
    column->addWidget(detail);
    column->addStretch(1);
    if (titleOut)
        *titleOut = heading;
    if (descriptionOut)
        *descriptionOut = detail;
    return box;
}

// The summary shows the same report under the same title: what a change may update in place.
bool sameReport(const SavedSummary& a, const SavedSummary& b) {
    // The recording name and the time span are left out on purpose: refresh() can rewrite those
    // labels without building the report again.
    return a.id == b.id && a.report == b.report && a.title() == b.title();
}

QString spanText(const SavedSummary& entry) {
    // Used both when the detail is built and when its label is updated in place, so the two give
    // the same wording.
    return SavedSummary::label(entry.timeRange()) +
           A(QStringLiteral(" · 本地时间"), QStringLiteral(" · Local time"));
}

} // namespace

SummaryArchivePage::SummaryArchivePage(RecordStore& store,
                                       SummaryArchive::ShowOriginal showOriginal, QWidget* parent)
    : QWidget(parent), archive_(new SummaryArchive(store, std::move(showOriginal), this)),
      accent_(palette().color(QPalette::Highlight)) {
    setObjectName(QStringLiteral("summaryArchivePage"));
    build();
    connect(archive_, &SummaryArchive::changed, this, [this] {
        // A hidden page does no work for a change, however many arrive. The flag is enough,
        // because refresh() reads everything from the archive again.
        if (isVisible())
            refresh();
        else
            stale_ = true;
    });
    refresh();
}

void SummaryArchivePage::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    title_ = new QLabel(this);
    QFont font = title_->font();
    font.setPointSizeF(20);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    column->addWidget(title_);
    error_ = plainLabel(QString(), this);
    TextStyle::callout(error_);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x26, 0x1e));
    error_->setPalette(red);
    column->addWidget(error_);

    area_ = new QStackedLayout;
    empty_ = unavailable(QString(), QString(), this, &emptyTitle_, &emptyDescription_);
    area_->addWidget(empty_);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    list_ = new SummaryList(split_);
    list_->setObjectName(QStringLiteral("summaryList"));
    list_->setMinimumWidth(180);
    list_->setMaximumWidth(235);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Filling the list moves the current row too, and filling_ keeps those moves from being
        // taken for the reader's choice. Row -1 means that no row is current.
        if (filling_ || row < 0 || row >= archive_->entries().size())
            return;
        archive_->select(archive_->entries()[row].id);
    });
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // itemAt() gives null below the last row, and row() turns that into -1, so no menu opens
        // there.
        const int row = list_->row(list_->itemAt(at));
        if (row < 0)
            return;
        // Not a nested event loop: the page can go while the menu is open (a sign-out).
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* rename = menu->addAction(
            symbolIcon(QStringLiteral("pencil"), palette().color(QPalette::WindowText)),
            L("重命名"));
        connect(rename, &QAction::triggered, this, [this, row] { renameRow(row); });
        menu->popup(list_->viewport()->mapToGlobal(at));
    });
    detailArea_ = new QScrollArea(split_);
    detailArea_->setWidgetResizable(true);
    detailArea_->setFrameShape(QFrame::NoFrame);
    // Always shown, so the width left for wrapped text does not depend on the length of the
    // report.
    detailArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    split_->addWidget(list_);
    split_->addWidget(detailArea_);
    // Extra width goes to index 1, the detail. The list starts at 205, inside its limits of 180
    // and 235.
    split_->setStretchFactor(1, 1);
    split_->setSizes({205, 600});
    readHandlesAsSeparators(split_);
    area_->addWidget(split_);
    column->addLayout(area_, 1);
}

void SummaryArchivePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag is cleared as it is read, so a single refresh covers all changes missed while
    // hidden and the next showing does not repeat it.
    if (std::exchange(stale_, false))
        refresh();
    archive_->appear();
}

// Brings the page in line with the archive at the least cost. An equal snapshot leaves the detail
// alone, a snapshot with the same report and links changes only labels, and anything else builds
// the detail anew. With `rebuild` set the first two ways are closed.
void SummaryArchivePage::refresh(bool rebuild) {
    title_->setText(L("摘要"));
    error_->setText(archive_->saveError());
    error_->setVisible(!archive_->saveError().isEmpty());
    emptyTitle_->setText(L("暂无摘要"));
    emptyDescription_->setText(L("停止翻译后，点「AI 摘要」生成报告。"));
    // build() made this label with an empty text, which left it hidden.
    emptyDescription_->show();
    if (archive_->entries().isEmpty()) {
        area_->setCurrentWidget(empty_);
        return;
    }
    area_->setCurrentWidget(split_);
    list_->setVisible(!archive_->expanded());
    fillList();
    // A palette change alters nothing in the snapshot, so it would compare equal and keep symbols
    // drawn in the old colours. With no earlier snapshot, fillDetail() also starts at the top.
    if (rebuild)
        shown_.reset();
    const DetailShown shown = detailOf();
    if (shown_ && *shown_ == shown)
        return;
    // The same report with the same links: only the texts that name the lessons and the span
    // change (a lesson renamed, or grown by a caption: a summary kept inside a lesson record
    // spans the lesson, which grows), in place.
    if (shown_ && shown_->entry && shown.entry && sameReport(*shown.entry, *shown_->entry) &&
        shown.expanded == shown_->expanded && shown.links.size() == shown_->links.size() &&
        std::equal(shown.links.begin(), shown.links.end(), shown_->links.begin(),
                   [](const LinkShown& a, const LinkShown& b) { return a.lesson == b.lesson; })) {
        if (name_)
            name_->setText(shown.name);
        if (span_)
            span_->setText(spanText(*shown.entry));
        // The sizes and the order of the lesson ids were compared above, so index i is the same
        // lesson in the snapshot and in both widget lists. Each button keeps the id it was made
        // with, which is why only its text may change here.
        for (qsizetype i = 0; i < shown.links.size(); ++i) {
            links_[i]->setText(shown.links[i].title);
            linkWhens_[i]->setText(shown.links[i].when);
        }
        // The new snapshot is kept even though no widget was replaced, otherwise the next refresh
        // would compare against the old texts.
        shown_ = shown;
        return;
    }
    fillDetail(shown);
}

// Makes the rows match the archive's entries by position and marks the selected one. With five
// entries and the second renamed, only row 1 gets a new text; a sixth entry changes the count, and
// the list is cleared and filled again.
void SummaryArchivePage::fillList() {
    const QList<SavedSummary>& entries = archive_->entries();
    // Set until the last row change below, so that currentRowChanged does not select anything in
    // the archive meanwhile.
    filling_ = true;
    // Stays -1 when no entry is the selected one, which leaves the list without a current row.
    int selectedRow = -1;
    if (list_->count() == entries.size()) {
        // The same rows: each keeps its item, and the list its scroll position.
        for (int row = 0; row < list_->count(); ++row) {
            const SavedSummary& entry = entries[row];
            QListWidgetItem* item = list_->item(row);
            const QString title = entry.title();
            const QString name = archive_->recordingName(entry);
            const QString span = SavedSummary::label(entry.timeRange());
            // Each value is written only if it differs, so an unchanged row causes no update of
            // the view.
            if (item->text() != title)
                item->setText(title);
            if (item->data(SummaryList::nameRole).toString() != name)
                item->setData(SummaryList::nameRole, name);
            if (item->data(SummaryList::spanRole).toString() != span)
                item->setData(SummaryList::spanRole, span);
            if (archive_->selectedID() == entry.id)
                selectedRow = row;
        }
    } else {
        // clear() sends the scroll bar back to the top, so the position is read before it and set
        // again after the rows are in.
        const int scrolled = list_->verticalScrollBar()->value();
        list_->clear();
        for (const SavedSummary& entry : entries) {
            list_->addRow(entry.title(), archive_->recordingName(entry),
                          SavedSummary::label(entry.timeRange()));
            if (archive_->selectedID() == entry.id)
                selectedRow = list_->count() - 1;
        }
        list_->verticalScrollBar()->setValue(scrolled);
    }
    // Has to come before filling_ is dropped, or this would be handled as a click on the row.
    if (list_->currentRow() != selectedRow)
        list_->setCurrentRow(selectedRow);
    filling_ = false;
}

// Collects the values whose change must reach the detail. A value drawn there but missing from
// this snapshot would not be updated by refresh() when it changes alone.
SummaryArchivePage::DetailShown SummaryArchivePage::detailOf() const {
    DetailShown shown;
    shown.entry = archive_->selected();
    shown.expanded = archive_->expanded();
    // With nothing selected only the expanded flag counts, and fillDetail() then shows its notice.
    if (!shown.entry)
        return shown;
    shown.name = archive_->recordingName(*shown.entry);
    for (const Lesson& lesson : archive_->linkedLessons(*shown.entry)) {
        QString when = SavedSummary::label(SavedSummary::lessonRange(lesson, lesson.date));
        // The mark is part of the text compared, so deleting or restoring a linked lesson updates
        // its line in place.
        if (lesson.deletedAt)
            when += L(" · 最近删除");
        shown.links.append(
            LinkShown{lesson.id, L("查看原文 · ") + displayLessonName(lesson.name), when});
    }
    return shown;
}

// Builds the whole reading area for a snapshot and puts it in place of the old one. The name, span
// and link labels are kept in members so that refresh() can change their texts later.
void SummaryArchivePage::fillDetail(const DetailShown& shown) {
    // The same summary built again (another report) keeps the reader's place.
    const bool sameEntry =
        shown_ && shown_->entry && shown.entry && shown_->entry->id == shown.entry->id;
    const int scrolled = sameEntry ? detailArea_->verticalScrollBar()->value() : 0;
    // Replaced only now, because the test for the same entry above needs the previous snapshot.
    shown_ = shown;
    // setWidget() deletes the old content further down, so the members that point into it are
    // emptied first. Those without a counterpart in the new content then stay empty.
    links_.clear();
    linkWhens_.clear();
    reportView_ = nullptr;
    name_ = nullptr;
    span_ = nullptr;
    auto* content = new QWidget(detailArea_);
    detail_ = content;
    expand_ = nullptr;
    open_ = nullptr;
    const std::optional<SavedSummary>& entry = shown.entry;
    auto* column = new QVBoxLayout(content);
    if (!entry) {
        // The empty description is hidden by unavailable(), so only the heading shows under the
        // symbol.
        column->addWidget(unavailable(L("选择一份摘要"), QString(), content));
        detailArea_->setWidget(content);
        return;
    }
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    const QColor text = palette().color(QPalette::WindowText);

    auto* header = new QHBoxLayout;
    QLabel* title = plainLabel(entry->title(), content, true);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    expand_ = new QPushButton(content);
    expand_->setFlat(true);
    // The symbol and text name the action for the current state. The flag is part of the snapshot,
    // so once it changes, refresh() builds this button again with the other pair.
    const bool expanded = archive_->expanded();
    const QString toggle = expanded
                               ? A(QStringLiteral("返回列表"), QStringLiteral("Show list"))
                               : A(QStringLiteral("展开阅读"), QStringLiteral("Expand reading"));
    expand_->setIcon(symbolIcon(expanded ? QStringLiteral("sidebar.left")
                                         : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                text));
    expand_->setToolTip(toggle);
    expand_->setAccessibleName(toggle);
    connect(expand_, &QPushButton::clicked, this,
            [this] { archive_->setExpanded(!archive_->expanded()); });
    header->addWidget(expand_, 0, Qt::AlignTop);
    column->addLayout(header);

    QLabel* name = plainLabel(shown.name, content);
    TextStyle::callout(name);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    column->addWidget(name);
    name_ = name;
    QLabel* span = plainLabel(spanText(*entry), content);
    TextStyle::callout(span);
    useSecondaryText(span);
    column->addWidget(span);
    span_ = span;
    // The report as the summary sheet draws it, under the title, name and span shown above.
    auto* report = new SummaryReportView(SummaryReportView::Look{false, false, 14}, content);
    report->setReport(entry->report);
    column->addWidget(report);
    reportView_ = report;
    open_ = new QPushButton(symbolIcon(QStringLiteral("doc.text"), text), L("查看摘要"), content);
    connect(open_, &QPushButton::clicked, this, &SummaryArchivePage::openSelected);
    auto* openRow = new QHBoxLayout;
    openRow->addWidget(open_);
    openRow->addStretch(1);
    column->addLayout(openRow);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    // Three cases: linked lessons get a button each, a summary without any but with a kept
    // transcript offers that text, and otherwise a line says that there is no source.
    if (!shown.links.isEmpty()) {
        for (const LinkShown& shownLink : shown.links) {
            auto* block = new QVBoxLayout;
            block->setSpacing(5);
            auto* link = new QPushButton(symbolIcon(QStringLiteral("arrow.up.right.square"), text),
                                         shownLink.title, content);
            link->setFlat(true);
            // The lesson as the list holds it when the link is pressed.
            const QUuid target = shownLink.lesson;
            connect(link, &QPushButton::clicked, this, [this, target] {
                // If the lesson has left the list since the button was made, the loop finds
                // nothing and the click has no effect.
                for (const Lesson& lesson : archive_->lessons())
                    if (lesson.id == target) {
                        archive_->showOriginal(lesson);
                        return;
                    }
            });
            // Both lists grow by one for each link, in the order of shown.links, because refresh()
            // addresses them by that index.
            links_ << link;
            auto* linkRow = new QHBoxLayout;
            linkRow->addWidget(link);
            linkRow->addStretch(1);
            block->addLayout(linkRow);
            QLabel* whenLabel = plainLabel(shownLink.when, content);
            TextStyle::caption(whenLabel, false);
            useSecondaryText(whenLabel);
            block->addWidget(whenLabel);
            linkWhens_ << whenLabel;
            column->addLayout(block);
        }
    } else if (entry->sourceTranscript && !entry->sourceTranscript->isEmpty()) {
        auto* disclosure = new QToolButton(content);
        disclosure->setText(L("查看生成摘要时的原文"));
        disclosure->setCheckable(true);
        readAs(disclosure, ButtonRole::disclosure);
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setArrowType(Qt::RightArrow);
        disclosure->setAutoRaise(true);
        QLabel* source = plainLabel(*entry->sourceTranscript, content, true);
        // Starts closed, matching the right arrow and the unchecked button. The toggled handler
        // changes the arrow and the visibility together.
        source->hide();
        connect(disclosure, &QToolButton::toggled, source, [disclosure, source](bool open) {
            disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            source->setVisible(open);
        });
        column->addWidget(disclosure);
        column->addWidget(source);
    } else {
        QLabel* none = plainLabel(L("此报告没有关联的本机字幕记录。"), content);
        TextStyle::callout(none);
        useSecondaryText(none);
        column->addWidget(none);
    }
    column->addStretch(1);
    detailArea_->setWidget(content);
    if (scrolled > 0) {
        // The range follows the new content's layout.
        content->layout()->activate();
        // A scroll bar limits a value to its current range. If 900 was saved and the range so far
        // ends at 600, this gives 600, and the timer sets 900 once pending layout work has
        // extended the range.
        detailArea_->verticalScrollBar()->setValue(scrolled);
        // The scroll area is the timer's context object, so the call is dropped if the area is
        // deleted first.
        QTimer::singleShot(0, detailArea_, [area = QPointer<QScrollArea>(detailArea_), scrolled] {
            if (area)
                area->verticalScrollBar()->setValue(scrolled);
        });
    }
}

void SummaryArchivePage::openSelected() {
    const std::optional<SavedSummary> entry = archive_->selected();
    // A second press while sheet_ is set opens nothing, so sheets do not pile up over the page.
    if (!entry || sheet_)
        return;
    // The callback keeps the id and a guarded pointer instead of the page or the entry. If the
    // archive has been deleted by then, it returns an error in place of a new id.
    const QUuid id = entry->id;
    QPointer<SummaryArchive> archive(archive_);
    auto* sheet = new SummarySheet(
        archive_->transcript(*entry),
        [archive, id](const SummaryReport& report) -> RecordResult<QUuid> {
            if (!archive)
                return RecordError::noSuchFile(id.toString(QUuid::WithoutBraces).toUpper());
            return archive->regenerate(id, report);
        },
        archive_->followUpStore(), entry->displayReport(), true, id, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setAccent(accent_);
    sheet_ = sheet;
    sheet->open();
}

void SummaryArchivePage::renameRow(int row) {
    // The row number was taken when the menu opened, and the archive may have fewer entries by the
    // time the action runs.
    if (row < 0 || row >= archive_->entries().size())
        return;
    // A copy, so the title and id used below do not depend on the archive's list staying as it is.
    const SavedSummary entry = archive_->entries()[row];
    QPointer<SummaryArchive> archive(archive_);
    const QUuid id = entry.id;
    auto* dialog = new RecordRenameEditor(
        L("重命名摘要"), entry.title(),
        [archive, id](const QString& name) -> std::optional<QString> {
            if (!archive)
                return std::nullopt;
            // The editor's callback gives back no text when the rename succeeds and the error's
            // description when it fails.
            const RecordResult<void> renamed = archive->rename(id, name);
            return renamed.ok() ? std::nullopt : std::optional(renamed.error().description());
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void SummaryArchivePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Runs for a hidden page as well: neither event sets stale_, so showEvent() would not make up
    // for it. The rebuild is forced because fixed texts, such as those on the buttons, and the
    // symbol colours are not in the snapshot.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        refresh(true);
}

} // namespace parvane
