#include "app/live/LivePage.h"

#include "account/AccountSession.h"
#include "app/live/LanguageControls.h"
#include "app/live/LiveColumns.h"
#include "app/live/LiveControls.h"
#include "app/live/LiveIcons.h"
#include "app/live/ModeControls.h"
#include "display/CaptionKeywords.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/DesktopCaptionPanel.h"
#include "engine/CaptionModel.h"
#include "language/LanguageCatalog.h"
#include "language/LocalLanguageStore.h"
#include "platform/Clock.h"
#include "records/SchoolCalendar.h"
#include "records/WeeklyTimetable.h"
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

QPixmap dot(const QColor& color) {
    QPixmap pixmap(14, 14);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, 7, 7));
    painter.end();
    return pixmap;
}

} // namespace

LivePage::LivePage(CaptionModel& model, AccountSession& session, DesktopCaptionPanel& panel,
                   QWidget* parent)
    : QWidget(parent), model_(&model), session_(&session), panel_(&panel),
      store_(AccountWorkspace::defaults()) {
    accent_ = palette().color(QPalette::Highlight);
    buildLayout();

    connect(&model, &CaptionFeed::changed, this, [this] {
        updateRunning();
        refresh();
    });
    connect(&model, &CaptionModel::saveErrorChanged, this, &LivePage::refresh);
    connect(&model, &CaptionModel::readAloudChanged, this, &LivePage::refresh);
    connect(store_.notifier(), &DefaultsNotifier::changed, this, &LivePage::refresh);
    connect(&panel, &DesktopCaptionPanel::visibleChanged, this, &LivePage::refresh);
    LocalLanguageStore& languages = LocalLanguageStore::shared();
    connect(&languages, &LocalLanguageStore::optionsChanged, this, &LivePage::refresh);
    connect(&languages, &LocalLanguageStore::targetsChanged, this, &LivePage::refresh);

    // The lesson in progress follows the clock.
    clockTick_ = new QTimer(this);
    clockTick_->setInterval(30 * 1000);
    connect(clockTick_, &QTimer::timeout, this, &LivePage::refreshStatus);
    clockTick_->start();
    relabel();
}

LivePage::~LivePage() {
    lifetime_.cancel();
    if (localTask_)
        localTask_->cancel();
    if (professionalTask_)
        professionalTask_->cancel();
    if (session_ && session_->interpretationRunning())
        session_->setInterpretationRunning(false);
}

// Preferences -------------------------------------------------------------------------------

QString LivePage::engine() const {
    return Preferences::read(store_, Preferences::translationEngine);
}

QString LivePage::sourceCode() const {
    return Preferences::read(store_, Preferences::sourceLanguage);
}

QString LivePage::targetCode() const {
    return Preferences::read(store_, Preferences::targetLanguage);
}

void LivePage::setSourceCode(const QString& code) {
    if (code != sourceCode())
        Preferences::write(store_, Preferences::sourceLanguage, code);
}

void LivePage::setTargetCode(const QString& code) {
    if (code != targetCode())
        Preferences::write(store_, Preferences::targetLanguage, code);
}

CaptureOptions LivePage::captureOptions() const {
    CaptureOptions options;
    options.microphone = Preferences::read(store_, Preferences::captureMicrophone);
    options.system = Preferences::read(store_, Preferences::captureSystemAudio);
    options.deviceUID = Preferences::read(store_, Preferences::captureMicrophoneUID);
    return options;
}

QStringList LivePage::keywords() const {
    return captionKeywords(Preferences::read(store_, Preferences::keywordText));
}

bool LivePage::keepHistory() const {
    return Preferences::read(store_, Preferences::keepHistory);
}

QList<Period> LivePage::schedule() const {
    return WeeklyTimetable::schedule(store_);
}

QString LivePage::trimmedLessonName() const {
    return lessonName_.trimmed();
}

void LivePage::setLessonName(const QString& name) {
    if (name == lessonName_)
        return;
    lessonName_ = name;
    languages_->refresh();
}

void LivePage::setDevices(const QList<AudioInputDevice>& devices) {
    devices_ = devices;
    controls_->refresh();
}

void LivePage::setAccent(const QColor& accent) {
    if (accent == accent_)
        return;
    accent_ = accent;
    refresh();
}

void LivePage::restoreLanguagePair() {
    restoreLanguagePair(engine());
}

void LivePage::restoreLanguagePair(const QString& engine) {
    // The pair last stored for the engine, else the pair shown now.
    auto kept = [this](const std::optional<TextPreference>& preference) {
        return preference ? Preferences::stored(store_, *preference) : std::nullopt;
    };
    const QString storedSource = kept(Preferences::pairSource(engine)).value_or(sourceCode());
    const QString storedTarget = kept(Preferences::pairTarget(engine)).value_or(targetCode());
    const std::optional<std::pair<QString, QString>> pair = LanguagePair::restored(
        engine == QLatin1String("local"), storedSource, storedTarget, LocalLanguageStore::shared());
    if (!pair)
        return;
    setSourceCode(pair->first);
    setTargetCode(pair->second);
}

// Layout ------------------------------------------------------------------------------------

QWidget* LivePage::placeholder(QLabel** picture, QLabel** title, QLabel** description) {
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
    languageRow->setFixedHeight(26);
    auto* languageLayout = new QHBoxLayout(languageRow);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    languageLayout->setSpacing(8);
    languages_ = new LanguageControls(*this, languageRow);
    languageLayout->addWidget(languages_);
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
    activityDot_->setFixedSize(7, 7);
    statusText_ = new QLabel(status);
    statusText_->setTextFormat(Qt::PlainText);
    statusText_->setMaximumWidth(75);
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
    statusLayout->addStretch(1);
    page->addWidget(status);

    // The message lines.
    noSourceLine_ = messageLine(this);
    errorLine_ = messageLine(this);
    saveErrorLine_ = messageLine(this);
    page->addWidget(noSourceLine_);
    page->addWidget(errorLine_);
    page->addWidget(saveErrorLine_);

    // The transcript area.
    auto* area = new QWidget(this);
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
    if (!controls_)
        return;
    controls_->relabel();
    languages_->relabel();
    modes_->relabel();
    noSourceLine_->setText(L("请至少选择一个音频来源。"));
    finishedTitle_->setText(L("本次翻译已结束"));
    finishedDescription_->setText(L("内容已保存在历史记录。开始新的翻译即可继续。"));
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(secondary));
    finishedPicture_->setPixmap(
        liveIcon(QStringLiteral("checkmark.circle"), secondary, 40).pixmap(40, 40));
    emptyPicture_->setPixmap(liveIcon(QStringLiteral("waveform"), secondary, 40).pixmap(40, 40));
    columns_->relabel();
    refresh();
}

void LivePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The window keeps this page (and a running session) when the interface language
    // changes, so the page reads its texts again itself.
    if (event->type() == QEvent::LanguageChange)
        relabel();
    // The pictures are drawn in the text colour of the palette they were made with. The page
    // hears of a new palette before its children take it, so they are redrawn just after.
    if (event->type() == QEvent::PaletteChange && !relabelQueued_) {
        relabelQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                relabelQueued_ = false;
                relabel();
            },
            Qt::QueuedConnection);
    }
}

void LivePage::refresh() {
    if (!controls_)
        return;
    controls_->refresh();
    languages_->refresh();
    modes_->refresh();
    refreshStatus();
    noSourceLine_->setVisible(!captureOptions().hasInput());
    const QString error = model_ ? model_->error() : QString();
    errorLine_->setText(error);
    errorLine_->setVisible(!error.isEmpty());
    const QString saveError = model_ ? model_->saveError() : QString();
    saveErrorLine_->setText(saveError);
    saveErrorLine_->setVisible(!saveError.isEmpty());
    refreshTranscript();
}

void LivePage::refreshStatus() {
    const bool listening = model_ && model_->listening();
    QColor idle = secondaryColor(palette());
    idle.setAlphaF(idle.alphaF() * 0.5f);
    activityDot_->setPixmap(dot(listening ? accent_ : idle));
    const QString status = model_ ? LL(model_->status()) : QString();
    statusText_->setText(statusText_->fontMetrics().elidedText(status, Qt::ElideRight, 75));
    statusText_->setToolTip(status);
    const std::optional<SchoolCalendar::Match> now =
        SchoolCalendar::match(schedule(), Clock::current().now());
    lessonNow_->setVisible(bool(now));
    lessonNow_->setText(now ? now->period.title : QString());
    lessonNow_->setToolTip(now ? now->period.title : QString());
}

void LivePage::refreshTranscript() {
    if (!model_)
        return;
    if (model_->hideLiveTranscript()) {
        area_->setCurrentWidget(finished_);
        return;
    }
    if (shownSession_ != currentSession_) {
        columns_->reset();
        shownSession_ = currentSession_;
    }
    const bool focus = mode_ == TranslationMode::focus;
    columns_->show(sessionLabel_, sessionDual_, focus, accent_);
    if (sessionDual_) {
        area_->setCurrentWidget(columns_);
        return;
    }
    // With captions the column shows; without, the provisional text decides, which then is
    // only the drafts' and costs nothing to join.
    if (model_->captions().isEmpty()) {
        QString provisional;
        if (Preferences::read(store_, Preferences::transcriptLayout) == TranscriptLayout::full)
            provisional =
                LiveTranscript(model_->captions(), model_->drafts(), sessionLabel_,
                               Preferences::read(store_, Preferences::transcriptLanguage), true)
                    .all()
                    .text;
        else
            provisional = focus ? model_->translation() : model_->original();
        if (provisional.isEmpty()) {
            const bool listening = model_->listening();
            emptyTitle_->setText(listening ? L("等待语音") : L("从一段对话开始"));
            emptyDescription_->setText(listening ? L("识别中的字幕会随语音更新。")
                                                 : L("选择音频来源后点击「开始翻译」。"));
            area_->setCurrentWidget(empty_);
            return;
        }
    }
    area_->setCurrentWidget(columns_);
}

} // namespace parvane
