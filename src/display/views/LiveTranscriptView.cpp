#include "display/views/LiveTranscriptView.h"

#include "display/CaptionKeywords.h"
#include "display/views/SymbolIcon.h"
#include "language/InterfaceText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace parvane {
namespace {

QWidget* sourceHeader(CaptionSource source, QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(6);
    auto* iconLabel = new QLabel(header);
    iconLabel->setPixmap(symbolIcon(icon(source), header->palette().color(QPalette::WindowText), 14)
                             .pixmap(14, 14));
    auto* text = new QLabel(label(source), header);
    text->setTextFormat(Qt::PlainText);
    QFont font = text->font();
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    row->addWidget(iconLabel);
    row->addWidget(text, 1);
    header->setAccessibleName(label(source));
    return header;
}

QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    QPalette palette = frame->palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.15f);
    palette.setColor(QPalette::WindowText, color);
    frame->setPalette(palette);
    return frame;
}

} // namespace

LiveTranscriptView::LiveTranscriptView(CaptionFeed* feed, Defaults store, QWidget* parent)
    : QWidget(parent), feed_(feed), store_(std::move(store)) {
    accent_ = palette().color(QPalette::Highlight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    single_ = new TranscriptColumn(this);
    layout->addWidget(single_, 1);

    dual_ = new QWidget(this);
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
        stackLayout->addWidget(sourceHeader(allCaptionSources[i], stack));
        stackLayout->addWidget(line(QFrame::HLine, stack));
        sources_[i] = new TranscriptColumn(stack);
        stackLayout->addWidget(sources_[i], 1);
        columns->addWidget(stack, 1);
    }
    layout->addWidget(dual_, 1);

    unknownBlock_ = new QWidget(this);
    auto* unknownLayout = new QVBoxLayout(unknownBlock_);
    unknownLayout->setContentsMargins(8, 0, 8, 0);
    unknownToggle_ = new QToolButton(unknownBlock_);
    unknownToggle_->setText(L("早期字幕 · 来源未标注"));
    unknownToggle_->setCheckable(true);
    unknownToggle_->setChecked(false);
    unknownToggle_->setArrowType(Qt::RightArrow);
    unknownToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    unknownToggle_->setAutoRaise(true);
    unknown_ = new TranscriptColumn(unknownBlock_);
    unknown_->setFixedHeight(140);
    unknown_->setVisible(false);
    connect(unknownToggle_, &QToolButton::toggled, this, [this](bool open) {
        unknownToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        unknown_->setVisible(open);
    });
    unknownLayout->addWidget(unknownToggle_);
    unknownLayout->addWidget(unknown_);
    layout->addWidget(unknownBlock_);

    if (feed_)
        connect(feed_, &CaptionFeed::changed, this, &LiveTranscriptView::refresh);
    connect(store_.notifier(), &DefaultsNotifier::changed, this, [this](const QString& key) {
        static const QStringList watched = {
            QStringLiteral("captionSize"),     QStringLiteral("captionTypeface"),
            QStringLiteral("keywordText"),     QStringLiteral("highlightKeywords"),
            QStringLiteral("autoFollow"),      QStringLiteral("transcriptLayout"),
            QStringLiteral("transcriptLanguage")};
        if (watched.contains(key))
            refresh();
    });
    refresh();
}

void LiveTranscriptView::setDirection(const QString& direction) {
    direction_ = direction;
    refresh();
}

void LiveTranscriptView::setSeparateSources(bool separate) {
    separate_ = separate;
    refresh();
}

void LiveTranscriptView::setAccent(const QColor& accent) {
    accent_ = accent;
    refresh();
}

TranscriptColumn* LiveTranscriptView::column(int index) const {
    if (index == 2)
        return unknown_;
    if (!separate_)
        return index == 0 ? single_ : nullptr;
    return sources_[index];
}

ColumnStyle LiveTranscriptView::style() const {
    ColumnStyle style;
    style.layout = storedTranscriptLayout(store_);
    const double size = store_.contains(QStringLiteral("captionSize"))
                            ? store_.real(QStringLiteral("captionSize"))
                            : 20.0;
    style.captionSize = std::isfinite(size) && size > 0 ? size : 20.0;
    style.typeface = storedCaptionTypeface(store_);
    const bool highlight = !store_.contains(QStringLiteral("highlightKeywords")) ||
                           store_.boolean(QStringLiteral("highlightKeywords"));
    if (highlight)
        style.keywords =
            captionKeywords(store_.string(QStringLiteral("keywordText")).value_or(QString()));
    style.accent = accent_;
    style.autoFollow =
        !store_.contains(QStringLiteral("autoFollow")) || store_.boolean(QStringLiteral("autoFollow"));
    return style;
}

void LiveTranscriptView::refresh() {
    const ColumnStyle style = this->style();
    const bool full = style.layout == TranscriptLayout::full;
    const QList<Caption> captions = feed_ ? feed_->captions() : QList<Caption>();
    const QMap<CaptionSource, Caption> drafts =
        feed_ ? feed_->drafts() : QMap<CaptionSource, Caption>();
    const LiveTranscript transcript(captions, drafts, direction_, storedTranscriptLanguage(store_),
                                    full);
    single_->setVisible(!separate_);
    dual_->setVisible(separate_);
    if (!separate_) {
        single_->setLane(lanes_.all(transcript), style);
        unknownBlock_->setVisible(false);
        return;
    }
    for (int i = 0; i < 2; ++i)
        sources_[i]->setLane(lanes_.lane(transcript, allCaptionSources[i]), style);
    const LiveTranscript::Lane old = lanes_.unknown(transcript);
    unknownBlock_->setVisible(!old.captions.isEmpty());
    unknown_->setLane(old, style);
}

} // namespace parvane
