/*
 * Runs the page that sets a calendar and record list beside the detail of the selected record. The
 * model's signals put lessons into browser_, whose changed signal leads to refresh(), which copies
 * the browser's state into the widgets; picks in the calendar and list go back to browser_. While
 * the page is hidden, lesson and save-error changes just set stale flags, and showEvent() catches
 * up. A caption filed into a lesson takes a shorter way that replaces one outline and refreshes
 * the controls. The day's summary sheet and the rename editor are each held in a member that keeps
 * a second one from opening.
 */
#include "pages/history/HistoryPage.h"

#include "engine/CaptionModel.h"
#include "pages/history/HistoryCalendar.h"
#include "pages/history/HistoryList.h"
#include "pages/history/RecordDetail.h"
#include "records/SchoolCalendar.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/FailureLine.h"
#include "widgets/HeldSheet.h"
#include "widgets/RecordRenameEditor.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"
#include "workspace/InterfaceText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

namespace parvane {

// browser_ is built from context_.store, not from the moved-from parameter, so context_ must stay
// declared before browser_.
HistoryPage::HistoryPage(HistoryContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), browser_(context_.store) {
    setObjectName(QStringLiteral("historyPage"));
    // The widgets must exist before the connections below, since the slots use them without
    // checking for null.
    build();
    if (context_.model) {
        // browser_'s changed signal is not connected yet, so filling it here draws nothing;
        // relabel() at the end does the first full refresh.
        browser_.setReading(context_.model->store().loading());
        browser_.setLessons(context_.model->lessons());
        // A caption filed into a lesson changes that lesson's captions alone: the store tells
        // of it just before it tells that its list changed.
        connect(&context_.model->store(), &RecordStore::captionFiled, this,
                [this](const QUuid& id) { filedInto_ = id; });
        // While the page is hidden (a session continues a record from it on the live page)
        // it does no work: it notes what changed and catches up when it is shown.
        connect(context_.model, &CaptionModel::lessonsChanged, this, [this] {
            // The exchange clears the noted id whatever happens next, so a later list change is
            // not mistaken for a filed caption. When the page is hidden or takeOutline() refuses,
            // control goes on to the full path below, which reads all lessons or marks them stale.
            if (const std::optional<QUuid> filed = std::exchange(filedInto_, std::nullopt);
                filed && isVisible() && takeOutline(*filed))
                return;
            if (isVisible()) {
                browser_.setReading(context_.model->store().loading());
                browser_.setLessons(context_.model->lessons());
            } else {
                lessonsStale_ = true;
            }
        });
        connect(context_.model, &CaptionModel::saveErrorChanged, this, [this] {
            if (isVisible())
                refresh();
            else
                refreshStale_ = true;
        });
        // Only the enabling follows the session while hidden: a few flags, read at once.
        connect(context_.model, &CaptionFeed::changed, this, &HistoryPage::refreshControls);
        // Unlike the lesson and save-error handlers, this one also runs while the page is hidden,
        // so the progress line and the reading flag stay current without a stale flag.
        connect(&context_.model->store(), &RecordStore::loadProgressChanged, this, [this] {
            refreshProgress();
            browser_.setReading(context_.model->store().loading());
        });
    }
    connect(&browser_, &HistoryBrowser::changed, this, &HistoryPage::refresh);
    // A caption filed into a lesson leaves its row, its day and the calendar as they are; what
    // counts captions (the day's summary, the record's) is read again, and the detail has
    // taken the caption itself.
    connect(&browser_, &HistoryBrowser::outlineChanged, this, &HistoryPage::refreshControls);
    relabel();
}

// Tries to replace the captions of one lesson without giving browser_ the whole list again. It
// returns false when the lesson or its outline is not there, when the two lists differ in length,
// or when another compared field has changed; the caller then does the full update.
bool HistoryPage::takeOutline(const QUuid& id) {
    const QList<Lesson>& lessons = context_.model->lessons();
    const Lesson* entry = context_.model->store().find(id);
    if (!entry || !entry->outline || lessons.size() != browser_.lessons().size())
        return false;
    // The browser's entry is the window's in everything but its captions.
    const qsizetype position = entry - lessons.constData();
    // The position comes from pointer subtraction, so find() must point into the same storage as
    // `lessons`: an entry three past constData() gives 3. The equal sizes checked above keep that
    // position in range for the browser's list, and the id comparison below confirms that both
    // lists have the same lesson there.
    const Lesson& held = browser_.lessons().at(position);
    if (held.id != id || held.date != entry->date || held.name != entry->name ||
        held.deletedAt != entry->deletedAt || held.direction != entry->direction ||
        held.sourceLanguage != entry->sourceLanguage ||
        held.targetLanguage != entry->targetLanguage)
        return false;
    return browser_.setOutline(position, id, *entry->outline);
}

// Creates the widgets and layouts first and connects them last. Texts and icons that depend on
// language, palette or browser state are left to relabel() and refresh(), so they can be set again
// later.
void HistoryPage::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPointSizeF(20);
    font.setWeight(QFont::DemiBold);
    title_->setFont(font);
    header->addWidget(title_);
    header->addStretch(1);
    reload_ = new QPushButton(this);
    trash_ = new QPushButton(this);
    daySummary_ = new QPushButton(this);
    daySummary_->setObjectName(QStringLiteral("daySummary"));
    header->addWidget(daySummary_);
    header->addWidget(reload_);
    header->addWidget(trash_);
    column->addLayout(header);

    // Load and save failures have a line each, so both can show at once.
    message_ = failureLine(this);
    column->addWidget(message_);
    saveMessage_ = failureLine(this);
    column->addWidget(saveMessage_);
    progress_ = new QLabel(this);
    progress_->setObjectName(QStringLiteral("historyProgress"));
    progress_->setTextFormat(Qt::PlainText);
    TextStyle::caption(progress_, true);
    progress_->hide();
    column->addWidget(progress_);

    split_ = new QSplitter(Qt::Horizontal, this);
    // Keeps the user from dragging a pane down to nothing; the left side goes away only through
    // refresh(), when the history is expanded.
    split_->setChildrenCollapsible(false);
    left_ = new QWidget(split_);
    // 190 to 220 wide, 205 at first (the splitter's sizes below).
    left_->setMinimumWidth(190);
    left_->setMaximumWidth(220);
    auto* leftColumn = new QVBoxLayout(left_);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(10);
    calendar_ = new HistoryCalendar(left_);
    leftColumn->addWidget(calendar_);
    toggleRow_ = new QWidget(left_);
    auto* toggleLayout = new QHBoxLayout(toggleRow_);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    dayToggle_ = new QPushButton(toggleRow_);
    dayToggle_->setFlat(true);
    TextStyle::small(dayToggle_);
    localTime_ = new QLabel(toggleRow_);
    TextStyle::caption(localTime_, true);
    toggleLayout->addWidget(dayToggle_);
    toggleLayout->addStretch(1);
    toggleLayout->addWidget(localTime_);
    leftColumn->addWidget(toggleRow_);
    list_ = new HistoryList(left_);
    // The stretch gives the list the height that the calendar and the toggle row leave over.
    leftColumn->addWidget(list_, 1);

    right_ = new QStackedWidget(split_);
    placeholder_ = new QWidget(right_);
    auto* placeholderColumn = new QVBoxLayout(placeholder_);
    placeholderColumn->addStretch(1);
    placeholderIcon_ = new QLabel(placeholder_);
    placeholderIcon_->setAlignment(Qt::AlignCenter);
    placeholderTitle_ = new QLabel(placeholder_);
    placeholderTitle_->setTextFormat(Qt::PlainText);
    placeholderTitle_->setAlignment(Qt::AlignCenter);
    QFont placeholderFont = placeholderTitle_->font();
    placeholderFont.setPointSizeF(placeholderFont.pointSizeF() * 1.3);
    placeholderFont.setBold(true);
    placeholderTitle_->setFont(placeholderFont);
    placeholderColumn->addWidget(placeholderIcon_);
    placeholderColumn->addWidget(placeholderTitle_);
    placeholderColumn->addStretch(1);
    // The first widget added becomes the stack's current one, so the placeholder shows until
    // refresh() chooses.
    right_->addWidget(placeholder_);
    detail_ = new RecordDetail(context_, browser_, right_);
    right_->addWidget(detail_);
    split_->addWidget(left_);
    split_->addWidget(right_);
    // With stretch 0 against 1, width gained when the window grows goes to the right pane.
    split_->setStretchFactor(0, 0);
    split_->setStretchFactor(1, 1);
    split_->setSizes({205, 600});
    readHandlesAsSeparators(split_);
    column->addWidget(split_, 1);

    connect(reload_, &QPushButton::clicked, this, [this] {
        if (context_.model)
            context_.model->store().reloadInBackground();
    });
    // This handler and the ones for the days, the calendar and the list just tell browser_; the
    // widgets follow when it emits changed.
    connect(trash_, &QPushButton::clicked, this, [this] { browser_.toggleTrash(); });
    connect(daySummary_, &QPushButton::clicked, this, &HistoryPage::openDaySummary);
    connect(dayToggle_, &QPushButton::clicked, this, [this] { browser_.toggleDays(); });
    connect(calendar_, &HistoryCalendar::picked, this, [this](Date day) { browser_.pickDay(day); });
    connect(list_, &HistoryList::recordSelected, this,
            [this](std::optional<QUuid> id) { browser_.select(id); });
    connect(list_, &HistoryList::menuRequested, this, &HistoryPage::rowMenu);
    connect(detail_, &RecordDetail::renameRequested, this, &HistoryPage::rename);
}

void HistoryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Both flags are cleared together though one branch at most runs: setting the lessons redraws
    // the page, which covers a waiting refresh as well.
    const bool lessons = std::exchange(lessonsStale_, false);
    const bool page = std::exchange(refreshStale_, false);
    if (lessons && context_.model) {
        browser_.setReading(context_.model->store().loading());
        browser_.setLessons(context_.model->lessons()); // redraws the page
    } else if (page)
        refresh();
}

void HistoryPage::changeEvent(QEvent* event) {
    // The palette matters as well as the language, because the icons are drawn in the button text
    // colour and would keep the old one.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        relabel();
    QWidget::changeEvent(event);
}

// Sets the texts and icons that do not depend on the browser's state, then calls refresh() for
// those that do, such as the title and the trash button.
void HistoryPage::relabel() {
    const QColor ink = palette().color(QPalette::ButtonText);
    reload_->setText(L("刷新"));
    reload_->setIcon(symbolIcon(QStringLiteral("arrow.clockwise"), ink));
    daySummary_->setText(L("当天摘要"));
    daySummary_->setIcon(symbolIcon(QStringLiteral("list.bullet.rectangle"), ink));
    localTime_->setText(A(QStringLiteral("本地时间"), QStringLiteral("Local time")));
    refreshProgress();
    refresh();
}

void HistoryPage::refreshProgress() {
    const std::optional<RecordStore::LoadProgress> progress =
        context_.model ? context_.model->store().loadProgress() : std::nullopt;
    if (progress)
        progress_->setText(progress->description());
    // Without progress the label is hidden and its last text stays in it unseen.
    progress_->setVisible(progress.has_value());
}

// Brings the widgets in line with browser_. It can be called at any time: a call that arrives
// while one is running, for example because a setter below leads back to browser_'s changed
// signal, returns at once.
void HistoryPage::refresh() {
    if (refreshing_)
        return;
    refreshing_ = true;
    const bool trash = browser_.showTrash();
    const QColor ink = palette().color(QPalette::ButtonText);
    title_->setText(trash ? L("最近删除") : L("历史日历"));
    trash_->setText(trash ? L("返回日历") : L("最近删除"));
    trash_->setIcon(symbolIcon(trash ? QStringLiteral("calendar") : QStringLiteral("trash"), ink));
    reload_->setVisible(!trash);
    daySummary_->setVisible(!trash);
    // The day is always the calendar's selected day; the tooltip names it.
    daySummary_->setToolTip(L("汇总日历选中的 ") +
                            SchoolCalendar::displayDay(browser_.selectedDate()));
    // Without a model there is nothing to have failed, so empty failures are passed to both lines.
    const HistoryFailures failures =
        context_.model ? HistoryFailures::of(context_.model->store().unreadableLessonFiles(),
                                             context_.model->saveError())
                       : HistoryFailures();
    setFailure(message_, failures.load);
    setFailure(saveMessage_, failures.save);

    calendar_->setVisible(!trash);
    toggleRow_->setVisible(!trash);
    if (!trash) {
        // The selection is set only when it differs, so a calendar that already shows the day is
        // left alone.
        if (calendar_->selection() != browser_.selectedDate())
            calendar_->setSelection(browser_.selectedDate());
        calendar_->setRecorded(browser_.recordedDays());
        // Accent and dark are optional callbacks: a missing accent gives an invalid QColor, a
        // missing dark counts as false.
        calendar_->setAccent(context_.accent ? context_.accent() : QColor());
        calendar_->setDark(context_.dark && context_.dark());
    }
    dayToggle_->setText(browser_.showAllHistory() ? L("显示选中日") : L("显示全部日期"));
    // show() emits no selection signal, so passing the browser's own selection does not come back
    // as a user's choice.
    list_->show(browser_.rows(), browser_.selectedLesson());
    left_->setVisible(!browser_.historyExpanded());

    // A selected record goes to the detail; without one the detail is released and the
    // placeholder's text and icon are set before the stack turns to it.
    const std::optional<Lesson> record = browser_.selectedRecord();
    if (record) {
        detail_->setLesson(*record);
        right_->setCurrentWidget(detail_);
    } else {
        detail_->release();
        placeholderTitle_->setText(browser_.placeholderTitle());
        placeholderIcon_->setPixmap(
            symbolIcon(browser_.placeholderSymbol(), secondaryColor(palette()), 40).pixmap(40, 40));
        right_->setCurrentWidget(placeholder_);
    }
    // Comes after the detail has received or released its record, since it refreshes the detail's
    // controls too.
    refreshControls();
    // A new early return above would have to clear this flag as well, or each later refresh would
    // stop at the guard.
    refreshing_ = false;
}

// Updates only what is enabled, without touching rows, texts or the calendar, so it is cheap
// enough to run on each change of the session, even while the page is hidden.
void HistoryPage::refreshControls() {
    const bool pending = context_.pending && context_.pending();
    reload_->setEnabled(!pending);
    const bool busy = context_.model && context_.model->busy();
    // No lesson is passed, because just the day's flag is read from the result; rowMenu() passes
    // the record and reads the others.
    daySummary_->setEnabled(
        HistoryControls::of(pending, pending, busy, browser_.dayRecords(), nullptr).daySummary);
    detail_->refreshControls();
}

// Opens one summary sheet at a time for the calendar's day. If the request names 5 lessons and
// withCaptions() gives back 4, those 4 are sent and saved, and the sheet is told that 1 was left
// out.
void HistoryPage::openDaySummary() {
    if (!context_.model || daySheet_)
        return;
    // A snapshot of the day at the press: later changes do not change what the sheet sends.
    CaptionModel* model = context_.model;
    const DailySummaryRequest request = DailySummaryRequest::forDay(
        browser_.selectedDate(), browser_.dayRecords(), model->store().summaries());
    // The save callback can run after the model is gone, so it holds a guarded pointer and answers
    // with a write error in that case.
    const QPointer<CaptionModel> guarded(model);
    // The lessons as they are sent are the ones saved with the report: a caption filed while
    // the report streams was not summarised.
    const QList<Lesson> sent = model->store().withCaptions(request.lessons);
    // The callback captures the request and the sent lessons by value, so the report is saved
    // under the day it was opened for even if another day is picked meanwhile. When the day
    // already has a summary, its report and id are handed to the sheet; otherwise both are empty.
    auto* sheet = new SummarySheet(
        SavedSummary::sourceText(sent),
        [guarded, request, sent](const SummaryReport& report) -> RecordResult<QUuid> {
            if (!guarded)
                return RecordError::writeFailed(QString());
            return guarded->store().saveDailySummary(report, request.date, sent);
        },
        model->store().followUpStore(),
        request.existing ? std::optional(request.existing->displayReport()) : std::nullopt, true,
        request.existing ? std::optional(request.existing->id) : std::nullopt, this);
    if (context_.accent)
        sheet->setAccent(context_.accent());
    // A record that became unreadable since the list loaded is not sent; the sheet says so.
    sheet->setLeftOut(int(request.lessons.size() - sent.size()));
    // Stored before the sheet is opened, so the request is already in place when the sheet can
    // first be closed.
    dailyRequest_ = request;
    // Closing the sheet ends the request.
    connect(sheet, &QObject::destroyed, this, [this, id = request.id] {
        // The id is compared so that the end of one sheet cannot clear a request that belongs to a
        // later one.
        if (dailyRequest_ && dailyRequest_->id == id)
            dailyRequest_.reset();
    });
    openHeld(sheet, daySheet_);
}

// Left to ~QWidget, the sheet would be deleted as a child after dailyRequest_ had been destroyed,
// and the handler for its destroyed signal would still use that member. With no sheet open the
// pointer is null and the delete does nothing.
HistoryPage::~HistoryPage() {
    // The day's sheet goes while this page is whole: its going ends the page's request.
    delete daySheet_;
}

void HistoryPage::showOriginal(const Lesson& lesson) {
    browser_.showOriginal(lesson);
}

// Builds and shows the context menu for one listed record. The lesson is copied out of the
// browser's list, since the actions run later, when that list may have been replaced.
void HistoryPage::rowMenu(const QUuid& id, const QPoint& global) {
    std::optional<Lesson> lesson;
    // The deletion state has to match the view: a deleted record is found only while the trash is
    // shown, and a kept one only outside it. With no match no menu appears.
    for (const Lesson& shown : browser_.lessons())
        if (shown.id == id && shown.deletedAt.has_value() == browser_.showTrash())
            lesson = shown;
    if (!lesson)
        return;
    const bool pending = context_.pending && context_.pending();
    const bool busy = context_.model && context_.model->busy();
    const HistoryControls controls = HistoryControls::of(pending, pending, busy, {}, &*lesson);
    // Not a nested event loop: the page can go while the menu is open (a sign-out).
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Named as its row is, whose child it is to assistive technology.
    menu->setAccessibleName(list_->indexOf(id).data(Qt::DisplayRole).toString());
    const QColor ink = palette().color(QPalette::ButtonText);
    // Continuing is offered for records that are not deleted; renaming is added in both views and
    // enabled by its own flag.
    if (!lesson->deletedAt) {
        QAction* resume =
            menu->addAction(symbolIcon(QStringLiteral("play.fill"), ink), L("继续识别"));
        // The record shown with its red line cannot be continued from its row either.
        resume->setEnabled(controls.continues &&
                           !(detail_->lesson().id == lesson->id && detail_->readError()));
        connect(resume, &QAction::triggered, this, [this, lesson] {
            // A record that could not be loaded is opened here, with the reason in its red line.
            if (!context_.continueFromHistory || context_.continueFromHistory(*lesson))
                return;
            // Read before select(), after which the comparison would no longer tell the cases
            // apart. A record that was already open has to be read again explicitly, while a newly
            // selected one is opened by the selection.
            const bool shown = browser_.selectedLesson() == lesson->id;
            browser_.select(lesson->id);
            if (shown)
                detail_->readAgain();
        });
    }
    QAction* rename = menu->addAction(symbolIcon(QStringLiteral("pencil"), ink), L("重命名"));
    rename->setEnabled(controls.rename);
    // The local action `rename` hides the method of that name, hence the explicit `this->`.
    connect(rename, &QAction::triggered, this, [this, lesson] { this->rename(*lesson); });
    // The list must hold the menu before it is shown, so that assistive technology finds it under
    // its row from the start.
    list_->holdMenu(menu, lesson->id);
    // popup() returns at once, so the function ends while the menu is still open; the menu deletes
    // itself on closing.
    menu->popup(global);
}

// Opens the rename editor unless one is held already or there is no model to save with.
void HistoryPage::rename(const Lesson& lesson) {
    if (renaming_ || !context_.model)
        return;
    // The editor's callback returns the error text when the store refuses the name. It returns
    // nullopt on success, and also when the model has gone, which the guarded pointer detects.
    const QPointer<CaptionModel> model(context_.model);
    auto* editor = new RecordRenameEditor(
        L("重命名历史记录"), lesson.name,
        [model, lesson](const QString& name) -> std::optional<QString> {
            if (!model)
                return std::nullopt;
            const RecordResult<void> renamed = model->store().renameLesson(lesson, name);
            if (!renamed)
                return renamed.error().description();
            return std::nullopt;
        },
        this);
    openHeld(editor, renaming_);
}

} // namespace parvane
