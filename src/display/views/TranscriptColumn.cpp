#include "display/views/TranscriptColumn.h"

#include "display/views/CaptionFonts.h"
#include "display/views/CaptionLabel.h"
#include "language/InterfaceText.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace parvane {
namespace {

constexpr int rowBottomPadding = 9;
constexpr double fullTextLineSpacing = 5;

// A bubble with the row's bottom padding below it.
class BubbleRow final : public QWidget {
public:
    explicit BubbleRow(QWidget* parent) : QWidget(parent), bubble_(new CaptionBubbleView(this)) {}
    void setValue(const CaptionBubbles& value) {
        bubble_->setValue(value);
        place();
    }
    CaptionBubbleView* bubble() const { return bubble_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() { bubble_->setGeometry(0, 0, width(), std::max(0, height() - rowBottomPadding)); }
    CaptionBubbleView* bubble_;
};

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

} // namespace

// The rows of one lane. Confirmed captions keep their revision while they stay equal, so a
// draft update remeasures and rebuilds only the draft rows.
class TranscriptColumn::Rows final : public TranscriptRows {
public:
    struct Row {
        Caption caption;
        bool live = false;
        quint64 revision = 0;
    };

    void set(const LiveTranscript::Lane& lane, const ColumnStyle& style) {
        if (!(style == style_))
            ++styleRevision_;
        style_ = style;
        text_ = lane.text;
        if (style.layout == TranscriptLayout::full) {
            rows_.clear();
            waiting_ = false;
            ++textRevision_;
            return;
        }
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
            if (i < rows_.size() && rows_[i].live == next[i].live && rows_[i].caption == next[i].caption)
                next[i].revision = rows_[i].revision;
            else
                next[i].revision = ++revisionCounter_;
        }
        rows_ = std::move(next);
        waiting_ = rows_.isEmpty();
    }

    bool fullText() const { return style_.layout == TranscriptLayout::full; }

    int count() const override { return fullText() || waiting_ ? 1 : int(rows_.size()); }

    quint64 revision(int row) const override {
        const quint64 base = styleRevision_ << 40;
        if (fullText())
            return base | (textRevision_ & 0xFFFFFFFFFF);
        if (waiting_)
            return base;
        return base | rows_[row].revision;
    }

    CaptionBubbles value(int row) const {
        const Row& r = rows_[row];
        CaptionBubbles value;
        value.original = r.caption.original;
        value.translation = r.caption.translation;
        value.size = style_.captionSize;
        value.accent = style_.accent;
        value.live = r.live;
        value.typeface = style_.typeface;
        value.keywords = style_.keywords;
        value.maximumWidth = CaptionBubbles::unbounded;
        return value;
    }

    QFont fullTextFont() const { return displayFont(style_.typeface, style_.captionSize, false); }

    int height(int row, int width) const override {
        if (fullText()) {
            if (text_.isEmpty())
                return CaptionLabel::heightFor(L("此记录暂无所选语言的全文。"), QFont(), width - 8) + 8;
            return CaptionLabel::heightFor(text_, fullTextFont(), width, fullTextLineSpacing);
        }
        if (waiting_)
            return CaptionLabel::heightFor(L("等待语音"), QFont(), width - 8) + 8;
        return CaptionBubbleView::heightFor(value(row), width) + rowBottomPadding;
    }

    QWidget* create(int row, QWidget* parent) const override {
        if (fullText() && text_.isEmpty())
            return secondaryText(L("此记录暂无所选语言的全文。"), parent);
        if (waiting_)
            return secondaryText(L("等待语音"), parent);
        if (fullText()) {
            auto* label = new CaptionLabel(parent);
            refresh(label, row);
            return label;
        }
        auto* bubble = new BubbleRow(parent);
        bubble->setValue(value(row));
        return bubble;
    }

    bool refresh(QWidget* widget, int row) const override {
        if (fullText()) {
            auto* label = dynamic_cast<CaptionLabel*>(widget);
            if (!label || text_.isEmpty())
                return false;
            label->setText(text_);
            label->setCaptionFont(fullTextFont());
            label->setExtraLineSpacing(fullTextLineSpacing);
            label->setHighlights({});
            return true;
        }
        auto* bubble = dynamic_cast<BubbleRow*>(widget);
        if (!bubble || waiting_)
            return false;
        bubble->setValue(value(row));
        return true;
    }

private:
    QList<Row> rows_;
    QString text_;
    ColumnStyle style_;
    bool waiting_ = true;
    quint64 revisionCounter_ = 0;
    quint64 styleRevision_ = 1;
    quint64 textRevision_ = 0;
};

TranscriptColumn::TranscriptColumn(QWidget* parent)
    : QWidget(parent), viewport_(new TranscriptViewport(this)), rows_(std::make_unique<Rows>()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewport_);
    viewport_->setRows(rows_.get());
}

TranscriptColumn::~TranscriptColumn() { viewport_->setRows(nullptr); }

void TranscriptColumn::setLane(const LiveTranscript::Lane& lane, const ColumnStyle& style) {
    rows_->set(lane, style);
    viewport_->setAutoFollow(style.autoFollow);
    viewport_->rowsChanged();
    viewport_->setUpdate(updateKey(lane, style.layout));
}

TranscriptUpdate TranscriptColumn::updateKey(const LiveTranscript::Lane& lane,
                                             TranscriptLayout layout) {
    TranscriptUpdate update;
    update.count = lane.captions.size();
    if (!lane.captions.isEmpty())
        update.lastID = lane.captions.last().id;
    for (const Caption& draft : lane.drafts) {
        update.drafts.append(draft.original);
        update.drafts.append(draft.translation);
    }
    update.layout = layout;
    return update;
}

} // namespace parvane
