#include "app/live/LiveColumns.h"

#include "display/CaptionKeywords.h"
#include "display/views/CaptionBubbles.h"
#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"
#include "display/views/SymbolIcon.h"
#include "language/InterfaceText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace parvane {
namespace {

constexpr int rowBottomPadding = 9;
constexpr int tagSpacing = 4;
constexpr double fullTextLineSpacing = 5;

QLabel* secondaryText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(4, 4, 4, 4);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    label->setPalette(palette);
    return label;
}

// The capsule of an engine tag.
class EngineTag final : public QLabel {
public:
    EngineTag(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        QFont font = systemFont(10, QFont::DemiBold);
        setFont(font);
        setContentsMargins(6, 2, 6, 2);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, secondaryColor(palette));
        setPalette(palette);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.10f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }
};

int tagHeight() {
    static const int height = [] {
        EngineTag probe(QStringLiteral("Ag"), nullptr);
        return probe.sizeHint().height();
    }();
    return height;
}

bool hasTag(const QString& engine) {
    return engine == QLatin1String("professional") || engine == QLatin1String("local");
}

// A caption row: the engine's tag (if any) above the bubbles, with the row's bottom padding.
class BubbleRow final : public QWidget {
public:
    explicit BubbleRow(QWidget* parent) : QWidget(parent), bubble_(new CaptionBubbleView(this)) {}
    void setValue(const QString& engine, const CaptionBubbles& value) {
        if (engine != engine_) {
            delete tag_;
            tag_ = engineTag(engine, this);
            if (tag_)
                tag_->show();
            engine_ = engine;
        }
        bubble_->setValue(value);
        place();
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        int top = 0;
        if (tag_) {
            tag_->setGeometry(0, 0, tag_->sizeHint().width(), tagHeight());
            top = tagHeight() + tagSpacing;
        }
        bubble_->setGeometry(0, top, width(), std::max(0, height() - top - rowBottomPadding));
    }
    QString engine_;
    QWidget* tag_ = nullptr;
    CaptionBubbleView* bubble_;
};

QFont focusFont(const ColumnStyle& style) {
    return displayFont(style.typeface, style.captionSize, true);
}

} // namespace

QColor panelFill(const QPalette& palette) {
    QColor fill = palette.color(QPalette::WindowText);
    fill.setAlphaF(0.045f);
    return fill;
}

void RoundedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(panelFill(palette()));
    painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

QWidget* engineTag(const QString& engine, QWidget* parent) {
    if (engine == QLatin1String("professional")) {
        auto* tag = new EngineTag(L("专业同传"), parent);
        tag->setAccessibleName(L("专业同传翻译"));
        return tag;
    }
    if (engine == QLatin1String("local"))
        return new EngineTag(L("本地同传"), parent);
    return nullptr;
}

QWidget* fullTranscript(const QString& text, CaptionTypeface typeface, double captionSize,
                        QWidget* parent) {
    if (text.isEmpty())
        return secondaryText(L("此记录暂无所选语言的全文。"), parent);
    auto* label = new CaptionLabel(parent);
    label->setText(text);
    label->setCaptionFont(displayFont(typeface, captionSize, false));
    label->setExtraLineSpacing(fullTextLineSpacing);
    label->setSelectable(true);
    return label;
}

// The rows of one lane. A row keeps its revision while its content stays equal, so a draft
// update rebuilds only the rows that changed.
class LiveColumn::Rows final : public TranscriptRows {
public:
    struct Row {
        Caption caption;
        bool live = false;
        quint64 revision = 0;
    };

    void set(const LiveTranscript::Lane& lane, const LiveColumnStyle& style) {
        if (!(style == style_))
            ++styleRevision_;
        style_ = style;
        if (fullText()) {
            if (text_ != lane.text || rows_.size() > 0)
                ++textRevision_;
            text_ = lane.text;
            rows_.clear();
            return;
        }
        text_.clear();
        QSet<QUuid> draftIds;
        for (const Caption& draft : lane.drafts)
            draftIds.insert(draft.id);
        QSet<QUuid> finalIds;
        QList<Row> next;
        next.reserve(lane.captions.size() + lane.drafts.size());
        for (const Caption& caption : lane.captions) {
            finalIds.insert(caption.id);
            next.append({caption, draftIds.contains(caption.id), 0});
        }
        for (const Caption& draft : lane.drafts)
            if (!finalIds.contains(draft.id))
                next.append({draft, true, 0});
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (i < rows_.size() && rows_[i].live == next[i].live &&
                rows_[i].caption == next[i].caption)
                next[i].revision = rows_[i].revision;
            else
                next[i].revision = ++revisionCounter_;
        }
        rows_ = std::move(next);
    }

    bool fullText() const { return style_.column.layout == TranscriptLayout::full; }
    bool waiting() const { return !fullText() && rows_.isEmpty(); }

    int count() const override { return fullText() || waiting() ? 1 : int(rows_.size()); }

    quint64 revision(int row) const override {
        const quint64 base = styleRevision_ << 40;
        if (fullText())
            return base | (textRevision_ & 0xFFFFFFFFFF);
        if (waiting())
            return base;
        return base | rows_[row].revision;
    }

    CaptionBubbles bubbles(const Row& r) const {
        CaptionBubbles value;
        value.original = r.caption.original;
        value.translation = r.caption.translation;
        value.size = style_.column.captionSize;
        value.accent = style_.column.accent;
        value.live = r.live;
        value.typeface = style_.column.typeface;
        value.keywords = style_.column.keywords;
        value.maximumWidth = CaptionBubbles::unbounded;
        return value;
    }

    QString engine(const Row& r) const { return r.caption.engine.value_or(QString()); }

    int height(int row, int width) const override {
        if (fullText()) {
            if (text_.isEmpty())
                return CaptionLabel::heightFor(L("此记录暂无所选语言的全文。"), QFont(), width - 8) +
                       8;
            return CaptionLabel::heightFor(text_, displayFont(style_.column.typeface,
                                                              style_.column.captionSize, false),
                                           width, fullTextLineSpacing);
        }
        if (waiting())
            return CaptionLabel::heightFor(L("等待语音"), QFont(), width - 8) + 8;
        const Row& r = rows_[row];
        if (style_.focus) {
            if (r.caption.translation.isEmpty())
                return 0;
            return CaptionLabel::heightFor(r.caption.translation, focusFont(style_.column),
                                           width) +
                   rowBottomPadding;
        }
        const int tag = hasTag(engine(r)) ? tagHeight() + tagSpacing : 0;
        return tag + CaptionBubbleView::heightFor(bubbles(r), width) + rowBottomPadding;
    }

    QWidget* create(int row, QWidget* parent) const override {
        if (fullText())
            return fullTranscript(text_, style_.column.typeface, style_.column.captionSize,
                                  parent);
        if (waiting())
            return secondaryText(L("等待语音"), parent);
        if (style_.focus) {
            auto* label = new CaptionLabel(parent);
            label->setSelectable(true);
            refresh(label, row);
            return label;
        }
        auto* bubble = new BubbleRow(parent);
        refresh(bubble, row);
        return bubble;
    }

    bool refresh(QWidget* widget, int row) const override {
        if (fullText() || waiting())
            return false;
        const Row& r = rows_[row];
        if (style_.focus) {
            auto* label = dynamic_cast<CaptionLabel*>(widget);
            if (!label)
                return false;
            label->setText(r.caption.translation);
            label->setCaptionFont(focusFont(style_.column));
            label->setHighlights(keywordRanges(r.caption.translation, style_.column.keywords));
            return true;
        }
        auto* bubble = dynamic_cast<BubbleRow*>(widget);
        if (!bubble)
            return false;
        bubble->setValue(engine(r), bubbles(r));
        return true;
    }

private:
    QList<Row> rows_;
    QString text_;
    LiveColumnStyle style_;
    quint64 revisionCounter_ = 0;
    quint64 styleRevision_ = 1;
    quint64 textRevision_ = 0;
};

LiveColumn::LiveColumn(QWidget* parent)
    : QWidget(parent), viewport_(new TranscriptViewport(this)), rows_(std::make_unique<Rows>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewport_);
    viewport_->setRows(rows_.get());
    // The column lies on its block's rounded panel.
    viewport_->setFrameShape(QFrame::NoFrame);
    viewport_->viewport()->setAutoFillBackground(false);
    viewport_->setAutoFillBackground(false);
}

LiveColumn::~LiveColumn() { viewport_->setRows(nullptr); }

void LiveColumn::setLane(const LiveTranscript::Lane& lane, const LiveColumnStyle& style) {
    rows_->set(lane, style);
    viewport_->setAutoFollow(style.column.autoFollow);
    viewport_->rowsChanged();
    viewport_->setUpdate(TranscriptColumn::updateKey(lane, style.column.layout));
}

int LiveColumn::rowCount() const { return rows_->count(); }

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

QFrame* separator(QFrame::Shape shape, QWidget* parent) {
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

LiveColumns::LiveColumns(QWidget* parent) : QWidget(parent) { build(); }

void LiveColumns::build() {
    delete layout();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    singleBlock_ = new RoundedPanel(16, this);
    auto* singleLayout = new QVBoxLayout(singleBlock_);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    single_ = new LiveColumn(singleBlock_);
    singleLayout->addWidget(single_);
    layout->addWidget(singleBlock_, 1);

    dualBlock_ = new RoundedPanel(16, this);
    auto* columns = new QHBoxLayout(dualBlock_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        if (i == 1)
            columns->addWidget(separator(QFrame::VLine, dualBlock_));
        auto* stack = new QWidget(dualBlock_);
        auto* stackLayout = new QVBoxLayout(stack);
        stackLayout->setContentsMargins(0, 0, 0, 0);
        stackLayout->setSpacing(0);
        stackLayout->addWidget(sourceHeader(allCaptionSources[i], stack));
        stackLayout->addWidget(separator(QFrame::HLine, stack));
        sources_[i] = new LiveColumn(stack);
        stackLayout->addWidget(sources_[i], 1);
        // Equal stretch with a minimum of zero: each column is half of what the separator
        // leaves, and nothing when there is no room.
        stack->setMinimumWidth(0);
        stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        columns->addWidget(stack, 1);
    }
    layout->addWidget(dualBlock_, 1);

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
    unknown_ = new LiveColumn(unknownBlock_);
    unknown_->setFixedHeight(140);
    unknown_->setVisible(false);
    connect(unknownToggle_, &QToolButton::toggled, this, [this](bool open) {
        unknownToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        unknown_->setVisible(open);
    });
    unknownLayout->addWidget(unknownToggle_);
    unknownLayout->addWidget(unknown_);
    layout->addWidget(unknownBlock_);
    dualBlock_->setVisible(false);
    unknownBlock_->setVisible(false);
}

void LiveColumns::reset() { build(); }

void LiveColumns::show(const LiveTranscript& transcript, bool dual, const LiveColumnStyle& style) {
    dual_ = dual;
    singleBlock_->setVisible(!dual);
    dualBlock_->setVisible(dual);
    if (!dual) {
        single_->setLane(transcript.all(), style);
        unknownBlock_->setVisible(false);
        return;
    }
    for (int i = 0; i < 2; ++i)
        sources_[i]->setLane(transcript.lane(allCaptionSources[i]), style);
    const LiveTranscript::Lane old = transcript.unknown();
    unknownBlock_->setVisible(!old.captions.isEmpty());
    unknown_->setLane(old, style);
}

} // namespace parvane
