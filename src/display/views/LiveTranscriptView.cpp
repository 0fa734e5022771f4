/*
 * Presents a caption feed either as one column or as two source columns with a collapsible block
 * for captions without a source. Both arrangements are built once and stay alive; switching only
 * changes which is visible. Feed signals, watched preferences and changed options all lead to one
 * refresh, which reads the current state, builds a transcript from it, and hands a lane and a
 * common style to the columns in use. Palette and language changes are handled apart from that, as
 * they touch icons and texts rather than lanes.
 */
#include "display/views/LiveTranscriptView.h"

#include "display/CaptionKeywords.h"
#include "widgets/AccessibleRoles.h"
#include "widgets/RoundedPanel.h"
#include "widgets/SymbolIcon.h"
#include "workspace/InterfaceText.h"
#include "workspace/Preferences.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace parvane {
namespace {

constexpr double panelRadius = 16;

// A plain frame is drawn in the WindowText colour, so lowering that colour's alpha in the frame's
// own palette gives a faint separator without touching the parent's palette.
QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    QPalette palette = frame->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.15f);
    palette.setColor(QPalette::WindowText, color);
    frame->setPalette(palette);
    return frame;
}

} // namespace

// Builds both arrangements up front, so later option changes never create or delete widgets and
// pointers handed out by column() stay valid as long as the view does.
LiveTranscriptView::LiveTranscriptView(CaptionFeed* feed, Defaults store, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(std::move(store)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    singleBlock_ = new RoundedPanel(panelRadius, this);
    auto* singleLayout = new QVBoxLayout(singleBlock_);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    single_ = new TranscriptColumn(singleBlock_);
    singleLayout->addWidget(single_);
    layout->addWidget(singleBlock_, 1);

    dual_ = new RoundedPanel(panelRadius, this);
    auto* columns = new QHBoxLayout(dual_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            columns->addWidget(line(QFrame::VLine, dual_));
        auto* stack = new QWidget(dual_);
        auto* stackLayout = new QVBoxLayout(stack);
        stackLayout->setContentsMargins(0, 0, 0, 0);
        stackLayout->setSpacing(0);
        auto* header = new QWidget(stack);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(6);
        headerIcons_[i] = new QLabel(header);
        headerTexts_[i] = new QLabel(header);
        headerTexts_[i]->setTextFormat(Qt::PlainText);
        QFont font = headerTexts_[i]->font();
        font.setWeight(QFont::DemiBold);
        headerTexts_[i]->setFont(font);
        row->addWidget(headerIcons_[i]);
        row->addWidget(headerTexts_[i], 1);
        stackLayout->addWidget(header);
        stackLayout->addWidget(line(QFrame::HLine, stack));
        sources_[i] = new TranscriptColumn(stack);
        stackLayout->addWidget(sources_[i], 1);
        // Equal stretch with a minimum of zero: each column is half of what the separator
        // leaves, and nothing when there is no room.
        stack->setMinimumWidth(0);
        stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        columns->addWidget(stack, 1);
    }
    layout->addWidget(dual_, 1);

    unknownBlock_ = new QWidget(this);
    auto* unknownLayout = new QVBoxLayout(unknownBlock_);
    unknownLayout->setContentsMargins(8, 0, 8, 0);
    unknownToggle_ = new QToolButton(unknownBlock_);
    unknownToggle_->setCheckable(true);
    readAs(unknownToggle_, ButtonRole::disclosure);
    unknownToggle_->setChecked(false);
    unknownToggle_->setArrowType(Qt::RightArrow);
    unknownToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    unknownToggle_->setAutoRaise(true);
    unknown_ = new TranscriptColumn(unknownBlock_);
    unknown_->setFixedHeight(140);
    unknown_->setVisible(false);
    // Opening and closing only shows or hides the column. In the two-column arrangement its lane
    // is updated even while closed, so it is current as soon as it opens.
    connect(unknownToggle_, &QToolButton::toggled, this, [this](bool open) {
        unknownToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        unknown_->setVisible(open);
    });
    unknownLayout->addWidget(unknownToggle_);
    unknownLayout->addWidget(unknown_);
    layout->addWidget(unknownBlock_);

    // A long session measures the rows near the view, not all of them, when the caption size
    // or the width changes.
    for (TranscriptColumn* column : {single_, sources_[0], sources_[1], unknown_})
        column->viewport()->setEstimatesHeights(true);
    if (feed_)
        connect(feed_, &CaptionFeed::changed, this, &LiveTranscriptView::refresh);
    // Uses the member because the parameter has already been moved from at this point.
    connect(store_.notifier(), &DefaultsNotifier::changed, this, [this](const QString& key) {
        // These are exactly the preferences that style() and refresh() read. A further preference
        // read there must be added here too, or changing it has no effect until something else
        // triggers a refresh.
        static const QStringList watched = {
            Preferences::captionSize.name(),       Preferences::captionTypeface.name(),
            Preferences::keywordText.name(),       Preferences::highlightKeywords.name(),
            Preferences::autoFollow.name(),        Preferences::transcriptLayout.name(),
            Preferences::transcriptLanguage.name()};
        if (watched.contains(key))
            refresh();
    });
    // These three calls reach into the columns, headers and toggle without null checks, so they
    // must stay after all widgets are built.
    applyPanels();
    relabel();
    refresh();
}

// Equal options return early, so a host may pass the same values repeatedly without causing a
// refresh.
void LiveTranscriptView::setOptions(const Options& options) {
    if (options == options_)
        return;
    // Compared before options_ is overwritten; afterwards the old value is gone and the panels
    // would never be applied again.
    const bool panels = options.panels != options_.panels;
    options_ = options;
    if (panels)
        applyPanels();
    refresh();
}

// Like the other single-value setters, this changes a copy and goes through setOptions(), which
// keeps the equality check and the refresh in one place.
void LiveTranscriptView::setDirection(const QString& direction) {
    Options options = options_;
    options.direction = direction;
    setOptions(options);
}

void LiveTranscriptView::setSeparateSources(bool separate) {
    Options options = options_;
    options.separateSources = separate;
    setOptions(options);
}

void LiveTranscriptView::setAccent(const QColor& accent) {
    Options options = options_;
    options.accent = accent;
    setOptions(options);
}

// Expects an index from 0 to 2. The column for captions without a source is returned in either
// arrangement, even when hidden, while index 1 gives nullptr as long as there is a single column,
// so callers must check for it.
TranscriptColumn* LiveTranscriptView::column(int index) const {
    if (index == 2)
        return unknown_;
    if (!options_.separateSources)
        return index == 0 ? single_ : nullptr;
    return sources_[index];
}

// The panel and the column's own frame exclude each other: with panels on, the scroll areas lose
// their border and background so the panel's fill shows through; with panels off, they get both
// back.
void LiveTranscriptView::applyPanels() {
    singleBlock_->setFilled(options_.panels);
    dual_->setFilled(options_.panels);
    for (TranscriptColumn* column : {single_, sources_[0], sources_[1], unknown_}) {
        TranscriptViewport* viewport = column->viewport();
        viewport->setFrameShape(options_.panels ? QFrame::NoFrame : QFrame::StyledPanel);
        viewport->viewport()->setAutoFillBackground(!options_.panels);
    }
}

// The text colour is baked into each pixmap, so the icons have to be drawn again whenever the
// palette changes.
void LiveTranscriptView::drawHeaderIcons() {
    for (int i = 0; i < 2; ++i)
        headerIcons_[i]->setPixmap(
            symbolIcon(icon(allCaptionSources[i]), palette().color(QPalette::WindowText), 14)
                .pixmap(14, 14));
}

void LiveTranscriptView::relabel() {
    for (int i = 0; i < 2; ++i) {
        headerTexts_[i]->setText(label(allCaptionSources[i]));
        // The name goes on the header widget that holds both icon and text.
        headerTexts_[i]->parentWidget()->setAccessibleName(label(allCaptionSources[i]));
    }
    drawHeaderIcons();
    unknownToggle_->setText(L("早期字幕 · 来源未标注"));
    for (TranscriptColumn* column : {single_, sources_[0], sources_[1], unknown_})
        column->relabel();
}

void LiveTranscriptView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        drawHeaderIcons();
    if (event->type() == QEvent::LanguageChange)
        relabel();
}

ColumnStyle LiveTranscriptView::style() const {
    ColumnStyle style;
    style.layout = Preferences::read(store_, Preferences::transcriptLayout);
    const double size = Preferences::read(store_, Preferences::captionSize);
    // A stored size that is NaN, infinite, zero or negative becomes 20, while 14.5, for example,
    // is used as it is.
    style.captionSize = std::isfinite(size) && size > 0 ? size : 20.0;
    style.typeface = Preferences::read(store_, Preferences::captionTypeface);
    const bool highlight = Preferences::read(store_, Preferences::highlightKeywords);
    // With highlighting off, the stored keyword text is not even parsed.
    if (highlight)
        style.keywords = captionKeywords(Preferences::read(store_, Preferences::keywordText));
    style.accent =
        options_.accent.isValid() ? options_.accent : palette().color(QPalette::Highlight);
    style.autoFollow = Preferences::read(store_, Preferences::autoFollow);
    style.focus = options_.focus;
    style.engineTags = options_.engineTags;
    return style;
}

// Safe to call at any time after construction, since it derives everything from the feed, the
// options and the store instead of from the previous refresh.
void LiveTranscriptView::refresh() {
    const ColumnStyle style = this->style();
    const bool full = style.layout == TranscriptLayout::full;
    // The guarded pointer turns null when the feed is destroyed, and the view then shows an empty
    // transcript instead of reading a dead object.
    const QList<Caption> captions = feed_ ? feed_->captions() : QList<Caption>();
    const QMap<CaptionSource, Caption> drafts =
        feed_ ? feed_->drafts() : QMap<CaptionSource, Caption>();
    const LiveTranscript transcript(captions, drafts, options_.direction,
                                    Preferences::read(store_, Preferences::transcriptLanguage),
                                    full);
    const bool separate = options_.separateSources;
    singleBlock_->setVisible(!separate);
    dual_->setVisible(separate);
    // The source columns keep their last lanes while hidden. Turning separation on goes through
    // setOptions(), whose refresh fills them again.
    if (!separate) {
        single_->setLane(lanes_.all(transcript), style);
        unknownBlock_->setVisible(false);
        return;
    }
    // Index order follows allCaptionSources, the same array that the headers use, so each lane
    // lands under its own label.
    for (int i = 0; i < 2; ++i)
        sources_[i]->setLane(lanes_.lane(transcript, allCaptionSources[i]), style);
    const LiveTranscript::Lane old = lanes_.unknown(transcript);
    // The whole block, toggle included, disappears when no confirmed caption lacks a source. The
    // lane is still set below, so captions shown earlier do not linger in the column.
    unknownBlock_->setVisible(!old.captions.isEmpty());
    unknown_->setLane(old, style);
}

} // namespace parvane
