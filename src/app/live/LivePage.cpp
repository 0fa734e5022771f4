/*
 * Assembles the live page and routes changes from the session, the caption model, the preferences,
 * the desktop panel and the language store into `refresh`. That method works out rows, messages
 * and transcript area from the current state, so it can be repeated freely. `redraw` remakes the
 * fixed texts and the pictures, which go stale when the language, palette or style changes. The
 * child controls reach the session through the page, so it is created before the layout. Two
 * remembered session ids tell the summary and the columns, each on its own, that another session
 * has begun.
 */
#include "app/live/LivePage.h"

#include "account/AccountSession.h"
#include "ai/views/SummaryButton.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveColumns.h"
#include "app/live/LiveControls.h"
#include "app/live/LiveIcons.h"
#include "app/live/ModeControls.h"
#include "display/TranscriptExport.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/DesktopCaptionPanel.h"
#include "display/views/TranscriptActions.h"
#include "engine/CaptionModel.h"
#include "language/LocalLanguageStore.h"
#include "platform/Clock.h"
#include "records/SchoolCalendar.h"
#include "widgets/SecondaryText.h"
#include "workspace/AccountWorkspace.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace parvane {
namespace {

// Starts hidden; `refresh` shows the line when its condition holds. The point size is scaled only
// if there is one, as fonts sized in pixels report -1.
QLabel* messageLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.95);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    label->setPalette(palette);
    label->setVisible(false);
    return label;
}

// 14 device pixels at a ratio of 2 give 7 logical units, the fixed size of the label that shows
// the dot. Drawing therefore uses a 7 by 7 ellipse.
QPixmap dot(const QColor& color) {
    QPixmap pixmap(14, 14);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 7, 7));
    // Ended by hand because the painter would otherwise still be active on the pixmap when it is
    // returned.
    painter.end();
    return pixmap;
}

} // namespace

LivePage::LivePage(CaptionModel& model, AccountSession& account, DesktopCaptionPanel& panel,
                   QWidget* parent)
    : QWidget(parent), model_(&model), panel_(&panel), store_(AccountWorkspace::defaults()),
      session_(std::make_unique<LiveSession>(model, account, store_)) {
    // A starting value from the palette; `setAccent` replaces it with the window's accent.
    accent_ = palette().color(QPalette::Highlight);
    buildLayout();

    LiveSession& live = *session_;
    // The signal goes out before the page redraws, so directly connected listeners react first.
    connect(&live, &LiveSession::stateChanged, this, [this] {
        emit sessionStateChanged();
        refresh();
    });
    connect(&live, &LiveSession::modeChanged, this, &LivePage::modeEntered);
    connect(&live, &LiveSession::lessonNameChanged, this, [this] { languages_->refresh(); });
    connect(&live, &LiveSession::desktopPanelWanted, this, &LivePage::openDesktopPanel);
    connect(&live, &LiveSession::showLiveRequested, this, &LivePage::showLiveRequested);
    // The session model heard the change first (it keeps the account's running flag).
    connect(&model, &CaptionFeed::changed, this, &LivePage::refresh);
    connect(&model, &CaptionModel::saveErrorChanged, this, &LivePage::refresh);
    connect(&model, &CaptionModel::readAloudChanged, this, &LivePage::refresh);
    // Closes the loop for the controls: they write a preference, the store reports it, and the
    // refresh shows the new choice.
    connect(store_.notifier(), &DefaultsNotifier::changed, this, &LivePage::refresh);
    connect(&panel, &DesktopCaptionPanel::visibleChanged, this, &LivePage::refresh);
    LocalLanguageStore& languages = LocalLanguageStore::shared();
    connect(&languages, &LocalLanguageStore::optionsChanged, this, &LivePage::refresh);
    connect(&languages, &LocalLanguageStore::targetsChanged, this, &LivePage::refresh);

    // The lesson in progress follows the clock.
    clockTick_ = new QTimer(this);
    clockTick_->setInterval(30 * 1000);
    // Only the status row depends on the time, so the tick spares the rest of the page. A lesson's
    // beginning or end can show up to 30 seconds late.
    connect(clockTick_, &QTimer::timeout, this, &LivePage::refreshStatus);
    clockTick_->start();
    // The first full pass over texts, pictures and states, possible now that layout and session
    // both exist.
    relabel();
}

LivePage::~LivePage() = default;

// What the window asks --------------------------------------------------------------------

bool LivePage::startPending() const {
    return session_->startPending();
}

void LivePage::cancelPendingStart() {
    session_->cancelPendingStart();
}

void LivePage::restoreLanguagePair(const QString& engine) {
    session_->restoreLanguagePair(engine);
}

TranslationMode LivePage::mode() const {
    return session_->mode();
}

void LivePage::setMode(TranslationMode mode) {
    session_->setMode(mode);
}

// Reacts to the session's change of mode, whether it came through `setMode` or from the session
// itself. The panel is shown or hidden before `modeChanged` is emitted, so directly connected
// listeners find it in its new state.
void LivePage::modeEntered(TranslationMode mode) {
    // Entering the desktop mode shows the panel; any other mode takes it off screen.
    if (mode == TranslationMode::desktop)
        openDesktopPanel();
    else if (panel_)
        panel_->hide();
    emit modeChanged(mode);
    refresh();
}

void LivePage::openDesktopPanel() {
    if (!panel_ || !model_)
        return;
    // The panel keeps the callback below and may call it after the page is gone; the guarded
    // pointer then turns it into a no-op.
    QPointer<LivePage> self(this);
    panel_->show(model_, [self] {
        if (!self)
            return;
        emit self->showLiveRequested();
        QWidget* window = ModeControls::mainWindow();
        if (!window)
            return;
        // A minimised window has to be restored first, since raising and activating alone would
        // leave it minimised.
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    });
    refresh();
}

// Stores the list the source menu is built from. An already open menu keeps its entries until it
// is rebuilt.
void LivePage::setDevices(const QList<AudioInputDevice>& devices) {
    devices_ = devices;
    controls_->refresh();
}

void LivePage::setAccent(const QColor& accent) {
    // An unchanged accent needs no refresh of the whole page.
    if (accent == accent_)
        return;
    accent_ = accent;
    refresh();
}

// Layout ------------------------------------------------------------------------------------

QWidget* LivePage::placeholder(QLabel** picture, QLabel** title, QLabel** description) {
    // Builds a centred picture, title and description on a rounded panel and hands the three
    // labels back through the pointers, which must not be null. The panel starts as a child of the
    // page; adding it to the stacked layout moves it into the transcript area.
    auto* panel = new RoundedPanel(16, this);
    auto* column = new QVBoxLayout(panel);
    column->setSpacing(8);
    column->addStretch(1);
    *picture = new QLabel(panel);
    (*picture)->setAlignment(Qt::AlignCenter);
    column->addWidget(*picture);
    *title = new QLabel(panel);
    (*title)->setTextFormat(Qt::PlainText);
    (*title)->setAlignment(Qt::AlignCenter);
    QFont titleFont = (*title)->font();
    titleFont.setWeight(QFont::Bold);
    if (titleFont.pointSizeF() > 0)
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    (*title)->setFont(titleFont);
    column->addWidget(*title);
    *description = new QLabel(panel);
    (*description)->setTextFormat(Qt::PlainText);
    (*description)->setAlignment(Qt::AlignCenter);
    (*description)->setWordWrap(true);
    useSecondaryText(*description);
    column->addWidget(*description);
    column->addStretch(1);
    return panel;
}

void LivePage::buildLayout() {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(10, 10, 10, 10);
    page->setSpacing(3);

    // The control block.
    controls_ = new LiveControls(*this, this);
    page->addWidget(controls_);
    auto* languageRow = new QWidget(this);
    // The same height as the top control row.
    languageRow->setFixedHeight(26);
    auto* languageLayout = new QHBoxLayout(languageRow);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    languageLayout->setSpacing(8);
    languages_ = new LanguageControls(*this, languageRow);
    languageLayout->addWidget(languages_);
    // The stretch takes the spare width, so the language controls stay at the left.
    languageLayout->addStretch(1);
    page->addWidget(languageRow);
    modes_ = new ModeControls(*this, this);
    page->addWidget(modes_, 0, Qt::AlignLeft);

    // The status row.
    auto* status = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 2, 0, 2);
    statusLayout->setSpacing(7);
    activityDot_ = new QLabel(status);
    // Matches the logical size of the pixmap made by `dot`, so the dot is neither cut nor padded.
    activityDot_->setFixedSize(7, 7);
    statusText_ = new QLabel(status);
    statusText_->setObjectName(QStringLiteral("sessionStatus"));
    statusText_->setTextFormat(Qt::PlainText);
    lessonNow_ = new QLabel(status);
    lessonNow_->setTextFormat(Qt::PlainText);
    for (QLabel* label : {statusText_, lessonNow_}) {
        useSecondaryText(label);
        QFont font = label->font();
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 0.9);
        label->setFont(font);
    }
    statusLayout->addWidget(activityDot_, 0, Qt::AlignVCenter);
    statusLayout->addWidget(statusText_);
    statusLayout->addWidget(lessonNow_);
    // Keeps the dot and both texts together at the left of a wide window.
    statusLayout->addStretch(1);
    page->addWidget(status);

    // The message lines.
    noSourceLine_ = messageLine(this);
    errorLine_ = messageLine(this);
    saveErrorLine_ = messageLine(this);
    page->addWidget(noSourceLine_);
    page->addWidget(errorLine_);
    page->addWidget(saveErrorLine_);

    // The transcript's action bar: bubbles or full text, and copying and exporting it.
    actions_ = new TranscriptActions(store_, true, this);
    page->addWidget(actions_, 0, Qt::AlignLeft);
    {
        // The summary of the live session, stored under the session's id.
        const QPointer<CaptionModel> model = model_;
        const QPointer<LiveSession> live = session_.get();
        SummarySource source;
        source.summaryText = [live] { return live ? live->summaryText() : QString(); };
        source.existingReport = [live] {
            return live ? live->liveReport() : std::optional<SummaryReport>();
        };
        source.reportID = [live] { return live ? live->liveReportID() : std::optional<QUuid>(); };
        source.saveReport = [model, live](const SummaryReport& report) -> RecordResult<QUuid> {
            if (!model || !live)
                return RecordError::writeFailed(QString());
            const QList<Caption> captions = model->captions();
            // The report is written under the current session together with its name and captions.
            // Only a successful save makes it the session's live report; a failed one leaves the
            // previous report in place and returns the error to the caller.
            RecordResult<QUuid> saved = model->store().saveSessionSummary(
                report, live->currentSession(), live->sessionName(), captions);
            if (saved.ok())
                live->setLiveReport(report, *saved);
            return saved;
        };
        source.followUpStore = [model] {
            return model ? model->store().followUpStore() : FollowUpStore(QString());
        };
        source.allowsRefresh = true;
        summary_ = new SummaryButton(std::move(source), true, actions_);
        actions_->actionControls()->addWidget(summary_);
        // Remembers the session the button was made for, so the first `refreshActions` does not
        // reset it for nothing.
        summarySession_ = session_->currentSession();
    }

    // The transcript area.
    auto* area = new QWidget(this);
    // One of three widgets is visible at a time. The first one added is current until
    // `refreshTranscript` makes its choice.
    area_ = new QStackedLayout(area);
    finished_ = placeholder(&finishedPicture_, &finishedTitle_, &finishedDescription_);
    empty_ = placeholder(&emptyPicture_, &emptyTitle_, &emptyDescription_);
    columns_ = new LiveColumns(model_.data(), store_, area);
    area_->addWidget(finished_);
    area_->addWidget(empty_);
    area_->addWidget(columns_);
    page->addWidget(area, 1);
}

// Redrawing ---------------------------------------------------------------------------------

void LivePage::relabel() {
    // Before `buildLayout` has made the controls there is nothing to put texts on.
    if (!controls_)
        return;
    redraw();
    // `redraw` leaves the transcript out, so a language change has to reach the columns here.
    // `refresh` follows for the texts that depend on the state.
    columns_->relabel();
    refresh();
}

// Promises a saved record only when the model reports one; without a model, or before the save is
// complete, it gives the hint for starting.
QString LivePage::finishedText() const {
    return model_ && model_->savedToHistory() ? L("内容已保存在历史记录。开始新的翻译即可继续。")
                                              : L("选择音频来源后点击「开始翻译」。");
}

// Remakes texts and pictures without touching the transcript, which is why a palette change can
// use it alone. `refresh` must follow, as it sets what depends on the session.
void LivePage::redraw() {
    controls_->relabel();
    languages_->relabel();
    modes_->relabel();
    noSourceLine_->setText(L("请至少选择一个音频来源。"));
    finishedTitle_->setText(L("本次翻译已结束"));
    finishedDescription_->setText(finishedText());
    // `liveIcon` draws in the palette's WindowText colour, so a copy with that role replaced gives
    // the two large pictures the dimmer secondary colour.
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(secondary));
    finishedPicture_->setPixmap(
        liveIcon(QStringLiteral("checkmark.circle"), secondary, 40).pixmap(40, 40));
    emptyPicture_->setPixmap(liveIcon(QStringLiteral("waveform"), secondary, 40).pixmap(40, 40));
}

void LivePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window keeps this page (and a running session) when the interface language
    // changes, so the page reads its texts again itself.
    if (event->type() == QEvent::LanguageChange)
        relabel();
    // The pictures are drawn in the text colour of the palette they were made with, some by
    // the style. The page hears of a new palette or style before its children take it, so they
    // are made again just after. The transcript's rows keep their texts and sizes and follow
    // the palette themselves.
    const bool look =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange;
    // Several palette and style events in a row queue a single rebuild: the first sets the flag,
    // the others find it set.
    if (look && !relabelQueued_) {
        relabelQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the work, so a change that arrives during the rebuild can queue
                // another one.
                relabelQueued_ = false;
                redraw();
                refresh();
            },
            Qt::QueuedConnection);
    }
}

// Brings the whole page in line with the current state. It reads everything anew and keeps no
// record of which signal called it, so a new source of change only needs a connection to it.
void LivePage::refresh() {
    if (!controls_)
        return;
    controls_->refresh();
    languages_->refresh();
    modes_->refresh();
    refreshStatus();
    // Follows the capture options and not the session, so the line can show before any start.
    noSourceLine_->setVisible(!session_->captureOptions().hasInput());
    const QString error = model_ ? model_->error() : QString();
    // The text is set even when empty, so an old error does not stay behind in the hidden label.
    errorLine_->setText(error);
    errorLine_->setVisible(!error.isEmpty());
    const QString saveError = model_ ? model_->saveError() : QString();
    saveErrorLine_->setText(saveError);
    saveErrorLine_->setVisible(!saveError.isEmpty());
    // Saved only once the lesson file holds everything: a stop on a full disk says so later.
    finishedDescription_->setText(finishedText());
    refreshTranscript();
}

// Called by `refresh` and by the clock's tick, so it must not depend on anything else having been
// refreshed before it.
void LivePage::refreshStatus() {
    const bool listening = model_ && model_->listening();
    QColor idle = secondaryColor(palette());
    // Half of the secondary colour's opacity: an alpha of 1.0 becomes 0.5, which sets the idle dot
    // apart from the accent.
    idle.setAlphaF(idle.alphaF() * 0.5f);
    const QColor shade = listening ? accent_ : idle;
    // The dot is painted again only when its colour differs, for example when listening begins or
    // the accent changes while listening. A tick with the same colour costs no pixmap.
    if (shade != dotColor_) {
        dotColor_ = shade;
        activityDot_->setPixmap(dot(shade));
    }
    const QString status = model_ ? LL(model_->status()) : QString();
    // As wide as its text: the longest status ("Earlier captions loaded · Waiting to continue")
    // fits in the narrowest window, and the row beside it has room to spare.
    statusText_->setText(status);
    statusText_->setToolTip(status);
    // Empty when no lesson of the schedule matches the present time; the label is then hidden and
    // its text cleared.
    const std::optional<SchoolCalendar::Match> now =
        SchoolCalendar::match(session_->schedule(), Clock::current()->now());
    lessonNow_->setVisible(bool(now));
    lessonNow_->setText(now ? now->period.title : QString());
    lessonNow_->setToolTip(now ? now->period.title : QString());
}

// Prepares the action bar for the current session: the summary button, the export's file name and
// the source of the full text.
void LivePage::refreshActions() {
    const LiveSession& live = *session_;
    if (summary_) {
        // Runs once per change of session, as the id is stored at once. Repeating it on each
        // refresh would keep resetting the summary while captions arrive.
        if (live.currentSession() != summarySession_) {
            summarySession_ = live.currentSession();
            summary_->reset();
            actions_->startFresh();
        }
        // A summary needs a session at rest with something in it. A paused session with 40
        // captions does not qualify; the same session once stopped and no longer busy does.
        summary_->setCanSummarize(model_ && !live.startPending() && !model_->busy() &&
                                  !model_->paused() && !model_->captions().isEmpty());
        summary_->relabel();
    }
    const TranscriptLanguage language = Preferences::read(store_, Preferences::transcriptLanguage);
    actions_->setFileName(TranscriptExport::liveFileName(live.sessionName(), language));
    // The text source runs later, so it holds copies. The label and the column layout are those of
    // this refresh, while captions, drafts and the transcript language are read at the moment of
    // copying or exporting.
    const QPointer<CaptionModel> model = model_;
    const QString label = live.sessionLabel();
    const bool dual = live.sessionDual();
    const Defaults store = store_;
    // The full text as the columns show it, joined only when it is copied or exported.
    actions_->setTextSource(
        [model, label, dual, store]() -> QString {
            if (!model)
                return {};
            const LiveTranscript transcript(
                model->captions(), model->drafts(), label,
                Preferences::read(store, Preferences::transcriptLanguage), true);
            // Two columns give the text separated by source, a single column gives one joined
            // text, matching the layout on screen.
            return dual ? transcript.separatedText() : transcript.all().text;
        },
        model_ && (!model_->captions().isEmpty() || !model_->drafts().isEmpty()));
}

// Chooses which of the three widgets fills the transcript area: the finished notice, the columns
// or the empty hint, tested in that order of precedence.
void LivePage::refreshTranscript() {
    if (!model_)
        return;
    refreshActions();
    // Returns before the columns are touched, so a session change seen while the notice is up
    // resets them only when the transcript shows again.
    if (model_->hideLiveTranscript()) {
        finishedDescription_->setText(finishedText());
        area_->setCurrentWidget(finished_);
        return;
    }
    const LiveSession& live = *session_;
    // Resets the columns once per session. It comes before `show`, so the new view gets this
    // session's label and layout and not those carried over.
    if (shownSession_ != live.currentSession()) {
        columns_->reset();
        shownSession_ = live.currentSession();
    }
    const bool focus = live.mode() == TranslationMode::focus;
    columns_->show(live.sessionLabel(), live.sessionDual(), focus, accent_);
    // Separate source columns show even without captions, so the empty hint belongs to the single
    // column alone.
    if (live.sessionDual()) {
        area_->setCurrentWidget(columns_);
        return;
    }
    // With captions the column shows; without, the provisional text decides, which then is
    // only the drafts' and costs nothing to join.
    if (model_->captions().isEmpty()) {
        QString provisional;
        // Tests the text the chosen layout would display. The full layout joins the drafts as the
        // transcript does; the bubbles look at the translation in focus mode and at the original
        // otherwise. With an original but no translation yet, focus mode still shows the hint.
        if (Preferences::read(store_, Preferences::transcriptLayout) == TranscriptLayout::full)
            provisional =
                LiveTranscript(model_->captions(), model_->drafts(), live.sessionLabel(),
                               Preferences::read(store_, Preferences::transcriptLanguage), true)
                    .all()
                    .text;
        else
            provisional = focus ? model_->translation() : model_->original();
        // Nothing to display yet: the hint says it is waiting for speech while listening, and
        // otherwise how to start.
        if (provisional.isEmpty()) {
            const bool listening = model_->listening();
            emptyTitle_->setText(listening ? L("等待语音") : L("从一段对话开始"));
            emptyDescription_->setText(listening ? L("识别中的字幕会随语音更新。")
                                                 : L("选择音频来源后点击「开始翻译」。"));
            area_->setCurrentWidget(empty_);
            return;
        }
    }
    // Reached with captions present or with provisional text, so the first words replace the hint
    // on the next refresh.
    area_->setCurrentWidget(columns_);
}

} // namespace parvane
