#include "pages/history/RecordDetail.h"

#include "ai/views/SummaryButton.h"
#include "display/CaptionKeywords.h"
#include "display/TranscriptExport.h"
#include "display/views/TranscriptActions.h"
#include "display/views/TranscriptColumn.h"
#include "display/views/TranscriptViewport.h"
#include "engine/CaptionModel.h"
#include "platform/Clock.h"
#include "records/CaptionPlacement.h"
#include "records/HistoryBrowser.h"
#include "records/SavedSummary.h"
#include "records/SchoolCalendar.h"
#include "records/TranscriptLanguageRules.h"
#include "records/TranscriptText.h"
#include "widgets/FailureLine.h"
#include "widgets/MenuButton.h"
#include "widgets/SecondaryText.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace parvane {
namespace {

QLabel* secondaryLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    useSecondaryText(label);
    return label;
}

bool transcriptPreference(const QString& key) {
    return Preferences::transcriptLayout.is(key) || Preferences::transcriptLanguage.is(key) ||
           Preferences::captionSize.is(key) || Preferences::captionTypeface.is(key) ||
           Preferences::keywordText.is(key) || Preferences::highlightKeywords.is(key);
}

} // namespace

RecordDetail::RecordDetail(HistoryContext context, HistoryBrowser& browser, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), browser_(browser), name_(new QLabel(this)),
      expand_(new QToolButton(this)), restore_(new QPushButton(this)),
      continue_(new QPushButton(this)), menuButton_(new MenuButton(this)), menu_(new QMenu(this)),
      rename_(menu_->addAction(QString())), trash_(menu_->addAction(QString())),
      info_(secondaryLine(this)), deletion_(secondaryLine(this)), readFailure_(failureLine(this)),
      actions_(new TranscriptActions(context_.store, false, this)),
      column_(new TranscriptColumn(this)) {
    setObjectName(QStringLiteral("recordDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    name_->setTextFormat(Qt::PlainText);
    name_->setWordWrap(true);
    QFont font = name_->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    font.setBold(true);
    name_->setFont(font);
    name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    header->addWidget(name_, 1);
    header->addSpacing(6);
    expand_->setAutoRaise(true);
    header->addWidget(expand_);
    header->addWidget(restore_);
    header->addWidget(continue_);
    menuButton_->setMenu(menu_);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setAutoRaise(true);
    header->addWidget(menuButton_);
    column->addLayout(header);
    column->addWidget(info_);
    column->addWidget(deletion_);
    column->addWidget(readFailure_);
    column->addWidget(actions_);
    {
        // The record's summary, stored under the lesson's id. The calls hold guarded
        // pointers: the model and this pane can go while a summary is made.
        const QPointer<CaptionModel> model(context_.model);
        const QPointer<RecordDetail> self(this);
        SummarySource source;
        source.summaryText = [self]() -> QString {
            if (!self)
                return QString();
            // The list entry holds no captions: the ones shown are summarised, and saved with
            // the report as they were sent (captions filed meanwhile were not summarised).
            Lesson shown = self->lesson_;
            shown.outline.reset();
            shown.captions = self->captions_;
            self->summarised_ = shown;
            return SavedSummary::sourceText({shown});
        };
        source.existingReport = [self, model]() -> std::optional<SummaryReport> {
            if (self && model)
                for (const SavedSummary& entry : model->store().summaries())
                    if (entry.id == self->lesson_.id)
                        return entry.displayReport();
            return std::nullopt;
        };
        source.reportID = [self]() -> std::optional<QUuid> {
            return self ? std::optional(self->lesson_.id) : std::nullopt;
        };
        source.saveReport = [self, model](const SummaryReport& report) -> RecordResult<QUuid> {
            if (!self || !model)
                return RecordError::writeFailed(QString());
            if (self->summarised_ && self->summarised_->id == self->lesson_.id)
                return model->store().saveSummary(report, *self->summarised_);
            return model->store().saveSummary(report, self->lesson_.id);
        };
        source.followUpStore = [model] {
            return model ? model->store().followUpStore() : FollowUpStore(QString());
        };
        summary_ = new SummaryButton(std::move(source), false, actions_);
        actions_->actionControls()->addWidget(summary_);
    }
    column->addWidget(column_, 1);
    // Holds the lines at the top while the transcript is hidden (an unreadable record).
    column->addStretch(0);

    column_->viewport()->setOffersReturn(false);
    column_->viewport()->setEstimatesHeights(true);
    connect(expand_, &QToolButton::clicked, this,
            [this] { browser_.setExpanded(!browser_.historyExpanded()); });
    connect(restore_, &QPushButton::clicked, this, &RecordDetail::restore);
    connect(continue_, &QPushButton::clicked, this, [this] {
        // A record whose captions could not be read when it was continued shows why here.
        if (context_.continueFromHistory && !context_.continueFromHistory(lesson_))
            readAgain();
    });
    connect(rename_, &QAction::triggered, this, [this] { emit renameRequested(lesson_); });
    connect(trash_, &QAction::triggered, this, &RecordDetail::moveToTrash);
    connect(context_.store.notifier(), &DefaultsNotifier::changed, this,
            [this](const QString& key) {
                if (!transcriptPreference(key))
                    return;
                if (isVisible())
                    refreshTranscript();
                else
                    transcriptStale_ = true;
            });
    if (context_.model) {
        connect(&context_.model->store(), &RecordStore::captionFiled, this,
                &RecordDetail::captionFiled);
        // A reload ("刷新", or coming back to the page) tries a record that could not be read
        // again: its file may be back.
        connect(&context_.model->store(), &RecordStore::reloaded, this, [this] {
            if (held_ && readError_)
                readAgain();
        });
    }
    relabel();
}

RecordDetail::~RecordDetail() {
    // The sheet saves under this record: it goes while the record is still here.
    if (summary_)
        summary_->closeSheet();
}

void RecordDetail::setLesson(const Lesson& lesson) {
    // A list entry brings no captions: they are read from the file when another lesson comes,
    // or when the entry tells of other captions (a file changed and reloaded, a lesson written;
    // a filed caption has already been taken in, see `captionFiled`).
    const bool sameLesson = lesson.id == lesson_.id && held_;
    const bool sameCaptions =
        sameLesson && (lesson.captionsLoaded() ? lesson.captions.isSharedWith(captions_)
                                               : lesson.captionOutline() == outline_);
    const bool sameTranscript = sameCaptions && lesson.direction == lesson_.direction;
    lesson_ = lesson;
    held_ = true;
    if (!sameCaptions)
        readCaptions(lesson);
    if (!sameLesson) {
        actions_->startFresh();
        if (summary_)
            summary_->reset();
    }
    relabel();
    if (!sameTranscript)
        refreshTranscript();
}

void RecordDetail::readCaptions(const Lesson& lesson) {
    filed_.clear();
    fullText_.reset();
    readError_.reset();
    outline_ = lesson.captionOutline();
    if (lesson.captionsLoaded()) {
        captions_ = lesson.captions;
        return;
    }
    captions_.clear();
    if (!context_.model)
        return;
    RecordResult<Lesson> stored = context_.model->store().readLesson(lesson.id);
    if (stored)
        captions_ = std::move(stored.value().captions);
    else
        readError_ = stored.error();
}

void RecordDetail::readAgain() {
    if (!held_)
        return;
    readCaptions(lesson_);
    relabel();
    refreshTranscript();
}

void RecordDetail::captionFiled(const QUuid& id, const Caption& caption, quint64 before) {
    // Only captions that follow what the pane holds are taken in; any other change of the
    // record's captions shows as another outline, and the file is read then.
    if (!held_ || id != lesson_.id || readError_ || lesson_.captionsLoaded() ||
        before != outline_.revision || !context_.model)
        return;
    const Lesson* entry = context_.model->store().find(id);
    if (!entry)
        return;
    // A caption new to the lesson adds one to its count; any other revises one of its captions.
    const bool added = entry->captionOutline().count == outline_.count + 1;
    outline_ = entry->captionOutline();
    // The record as its entry is now: what counts its captions (its summary) reads it.
    lesson_.outline = entry->outline;
    filed_.append(Filed{caption, added});
    if (isVisible())
        catchUp();
}

void RecordDetail::catchUp() {
    // Captions that follow the last one shown are the transcript's new end, and only they are
    // looked at; a new caption is placed by its time, without looking for its id.
    qsizetype appended = 0;
    for (const Filed& filed : std::as_const(filed_)) {
        const qsizetype before = captions_.size();
        if (filed.added)
            CaptionPlacement::insertByTime(captions_, filed.caption);
        else
            CaptionPlacement::place(captions_, filed.caption);
        const bool atEnd =
            captions_.size() == before + 1 && captions_.constLast().id == filed.caption.id;
        appended = appended >= 0 && atEnd ? appended + 1 : -1;
    }
    filed_.clear();
    const bool whole = std::exchange(transcriptStale_, false) || appended < 0;
    refreshTranscript(whole ? 0 : appended);
}

void RecordDetail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (summary_)
        summary_->relabel();
    if (held_ && (transcriptStale_ || !filed_.isEmpty()))
        catchUp();
}

void RecordDetail::release() {
    if (!held_)
        return;
    held_ = false;
    lesson_ = Lesson();
    captions_ = {};
    outline_ = {};
    filed_.clear();
    fullText_.reset();
    readError_.reset();
    transcriptStale_ = false;
    column_->setLane(LiveTranscript::Lane(), ColumnStyle());
}

void RecordDetail::refreshControls() {
    const bool pending = context_.pending && context_.pending();
    const bool starting = context_.starting ? context_.starting() : pending;
    const bool busy = context_.model && context_.model->busy();
    const HistoryControls controls = HistoryControls::of(pending, starting, busy, {}, &lesson_);
    const bool deleted = lesson_.deletedAt.has_value();
    restore_->setVisible(deleted);
    continue_->setVisible(!deleted);
    menuButton_->setVisible(!deleted);
    // A record whose captions cannot be read would be continued as a new lesson under its
    // name, and summarised as a header without captions.
    const bool readable = !readError_;
    continue_->setEnabled(controls.continues && readable);
    rename_->setEnabled(controls.rename);
    trash_->setEnabled(controls.moveToTrash);
    if (summary_) {
        summary_->setCanSummarize(controls.summarize && readable);
        // Its label looks through the saved summaries: done when the pane is seen.
        if (isVisible())
            summary_->relabel();
    }
}

void RecordDetail::relabel() {
    name_->setText(displayLessonName(lesson_.name));
    name_->setToolTip(lesson_.name);
    const QColor ink = palette().color(QPalette::ButtonText);
    const bool expanded = browser_.historyExpanded();
    const QString expandTitle =
        expanded ? A(QStringLiteral("返回列表"), QStringLiteral("Show list"))
                 : A(QStringLiteral("展开阅读"), QStringLiteral("Expand reading"));
    expand_->setIcon(symbolIcon(expanded ? QStringLiteral("sidebar.left")
                                         : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                ink));
    expand_->setToolTip(expandTitle);
    expand_->setAccessibleName(expandTitle);
    restore_->setText(L("恢复"));
    continue_->setText(L("继续识别"));
    continue_->setIcon(symbolIcon(QStringLiteral("play.fill"), ink));
    menuButton_->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), ink));
    menuButton_->setToolTip(L("记录操作"));
    menuButton_->setAccessibleName(L("记录操作"));
    menu_->setAccessibleName(L("记录操作"));
    rename_->setText(L("重命名"));
    rename_->setIcon(symbolIcon(QStringLiteral("pencil"), ink));
    trash_->setText(L("移到最近删除"));
    info_->setText(SchoolCalendar::displayDay(lesson_.date) + QString::fromUtf8(" · ") +
                   HistoryBrowser::pairLabel(lesson_));
    const QString deletion = HistoryBrowser::deletionLine(lesson_);
    deletion_->setText(deletion);
    deletion_->setVisible(!deletion.isEmpty());
    setFailure(readFailure_,
               readError_ ? L("读取历史失败：{0}", readError_->description()) : QString());
    actions_->setFileName(
        TranscriptExport::lessonFileName(lesson_.name, actions_->languageChoice()));
    refreshControls();
}

void RecordDetail::refreshTranscript(qsizetype appended) {
    const Defaults& store = context_.store;
    ColumnStyle style;
    style.layout = Preferences::read(store, Preferences::transcriptLayout);
    const double size = Preferences::read(store, Preferences::captionSize);
    style.captionSize = std::isfinite(size) && size > 0 ? size : 20.0;
    style.typeface = Preferences::read(store, Preferences::captionTypeface);
    if (Preferences::read(store, Preferences::highlightKeywords))
        style.keywords = captionKeywords(Preferences::read(store, Preferences::keywordText));
    style.accent = context_.accent ? context_.accent() : palette().color(QPalette::Highlight);
    style.autoFollow = false;
    style.engineTags = true;
    style.bubbleWidth = 640;
    style.waitingRow = false;

    const TranscriptLanguage language = Preferences::read(store, Preferences::transcriptLanguage);
    LiveTranscript::Lane lane;
    lane.captions = captions_;
    // An unreadable record shows its red line and no transcript: there is nothing to copy.
    column_->setVisible(!readError_);
    if (style.layout == TranscriptLayout::full && !readError_) {
        lane.text = fullText(language, appended);
        lane.settledText = lane.text;
    } else {
        fullText_.reset();
    }
    actions_->setText(lane.text);
    actions_->setFileName(TranscriptExport::lessonFileName(lesson_.name, language));
    column_->setLane(lane, style, appended);
}

QString RecordDetail::fullText(TranscriptLanguage language, qsizetype appended) {
    const QString code = TranscriptText::languageCode(captions_, lesson_.direction, language);
    const qsizetype count = captions_.size();
    if (appended > 0 && fullText_ && fullText_->captions + appended == count &&
        fullText_->language == language && fullText_->code == code) {
        const bool original = language == TranscriptLanguage::original;
        QList<QStringView> lines;
        for (qsizetype i = count - appended; i < count; ++i)
            lines.append(original ? captions_.at(i).original : captions_.at(i).translation);
        fullText_->text = TranscriptLanguageRules::continued(fullText_->text, lines, code);
        fullText_->captions = count;
        return fullText_->text;
    }
    fullText_ = FullText{TranscriptText::paragraph(captions_, lesson_.direction, language), count,
                         language, code};
    return fullText_->text;
}

void RecordDetail::moveToTrash() {
    if (!context_.model)
        return;
    const Lesson lesson = lesson_;
    context_.model->store().updateDeletion(lesson, Clock::current()->now());
    browser_.select(std::nullopt);
}

void RecordDetail::restore() {
    if (!context_.model)
        return;
    const Lesson lesson = lesson_;
    context_.model->store().updateDeletion(lesson, std::nullopt);
    browser_.select(std::nullopt);
}

void RecordDetail::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        relabel();
        if (event->type() == QEvent::LanguageChange)
            column_->relabel();
    }
    QWidget::changeEvent(event);
}

} // namespace parvane
