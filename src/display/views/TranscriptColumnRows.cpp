#include "display/views/TranscriptColumnRows.h"

#include "display/CaptionKeywords.h"
#include "display/views/CaptionFonts.h"
#include "display/views/EngineTag.h"
#include "display/views/LayoutInputs.h"
#include "records/TranscriptLanguageRules.h"
#include "widgets/SecondaryText.h"
#include "workspace/InterfaceText.h"

#include <QElapsedTimer>
#include <QLabel>
#include <cmath>
#include <limits>
#include <optional>

namespace parvane {
namespace {

constexpr int rowBottomPadding = 9;
constexpr int tagSpacing = 4;

// A bubble with the engine's tag above it (when the column shows tags and the engine has one)
// and the row's bottom padding below it.
class BubbleRow final : public QWidget {
public:
    explicit BubbleRow(QWidget* parent) : QWidget(parent), bubble_(new CaptionBubbleView(this)) {}
    void setValue(const QString& engine, const CaptionBubbles& value) {
        if (engineTagText(engine).isEmpty()) {
            delete tag_;
            tag_ = nullptr;
        } else if (!tag_) {
            tag_ = new EngineTag(engine, this);
            tag_->show();
        } else {
            tag_->setEngine(engine); // also reads its text again after a language change
        }
        bubble_->setValue(value);
        place();
    }
    CaptionBubbleView* bubble() const { return bubble_; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    void place() {
        int top = 0;
        if (tag_) {
            tag_->setGeometry(0, 0, tag_->sizeHint().width(), EngineTag::tagHeight());
            top = EngineTag::tagHeight() + tagSpacing;
        }
        bubble_->setGeometry(0, top, width(), std::max(0, height() - top - rowBottomPadding));
    }
    EngineTag* tag_ = nullptr;
    CaptionBubbleView* bubble_;
};

QLabel* secondaryText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setContentsMargins(4, 4, 4, 4);
    useSecondaryText(label);
    return label;
}

QString noFullText() {
    return L("此记录暂无所选语言的全文。");
}

// A long full text is shown in pieces of about this many characters, each a row of its own, so
// that the rows near the view are the only ones laid out, as bubbles are. A piece's place is
// chosen in the text alone: it ends after the first sentence end (or else the first space) in
// the next `pieceLookahead` characters, and the rest of the text is one piece once it is no
// longer than both together. Its row then shows the whole lines that start from there to the
// next piece's place (see `WrappedLineStarts`), so that no row ends a line the text does not.
constexpr int pieceSize = 1500;
constexpr int pieceLookahead = 500;

int pieceEnd(const QString& text, int start) {
    const int size = int(text.size());
    if (size - start <= pieceSize + pieceLookahead)
        return size;
    const int from = start + pieceSize;
    const int to = from + pieceLookahead;
    for (int i = from; i < to; ++i) {
        const QChar c = text[i];
        const bool fullStop = c == QChar(0x3002) || c == QChar(0xFF01) || c == QChar(0xFF1F);
        const bool stop =
            (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')) &&
            text[i + 1] == QLatin1Char(' ');
        if (!fullStop && !stop)
            continue;
        int end = i + 1;
        while (end < size && text[end] == QLatin1Char(' '))
            ++end;
        return end;
    }
    for (int i = from; i < to; ++i)
        if (text[i] == QLatin1Char(' '))
            return i + 1;
    return text[from - 1].isHighSurrogate() ? from + 1 : from;
}

} // namespace

void TranscriptColumnRows::set(const LiveTranscript::Lane& lane, const ColumnStyle& style,
                               qsizetype appended) {
    const int before = count();
    // The accent only tints the live bubbles: the rows keep their content and heights,
    // and the shown ones are repainted in place.
    ColumnStyle sameAccent = style;
    sameAccent.accent = style_.accent;
    if (!(sameAccent == style_)) {
        ++styleRevision_;
        changed(0);
    } else if (style.accent != style_.accent) {
        restyled_ = true;
    }
    style_ = style;
    if (style.layout == TranscriptLayout::full) {
        const quint64 forgetting = lines_.forgetting();
        lines_.setFont(fullTextFont());
        lines_.setTextOption(
            CaptionLabel::wrappedOption(TranscriptLanguageRules::isRTL(lane.text)));
        if (lines_.forgetting() != forgetting && !pieces_.isEmpty()) {
            // Another font or direction: every row ends elsewhere.
            for (quint64& revision : pieceRevisions_)
                revision = ++revisionCounter_;
            changed(0);
        }
        if (!fullText_ || lane.text != text_ || pieces_.isEmpty())
            setPieces(lane.text, fullText_);
        fullText_ = true;
        text_ = lane.text;
        confirmed_.clear();
        revisions_.clear();
        index_.clear();
        live_.clear();
        drafts_.clear();
        waiting_ = false;
        return;
    }
    if (fullText_) {
        fullText_ = false;
        changed(0);
    }
    text_.clear();
    pieces_.clear();
    pieceRevisions_.clear();
    selection_.setText({});
    setConfirmed(lane.captions, appended);
    // A draft that shares a confirmed caption's id is shown once, at the confirmed row,
    // marked live.
    QList<int> live;
    QList<Caption> drafts;
    for (const Caption& draft : lane.drafts) {
        const int row = confirmedRow(draft.id);
        if (row >= 0)
            live.append(row);
        else
            drafts.append(draft);
    }
    std::sort(live.begin(), live.end());
    for (int row : std::as_const(live_))
        if (!live.contains(row))
            touch(row);
    for (int row : std::as_const(live))
        if (!live_.contains(row))
            touch(row);
    live_ = live;
    const int first = int(confirmed_.size());
    QList<Row> rows;
    rows.reserve(drafts.size());
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        if (i < drafts_.size() && drafts_[i].caption == drafts[i]) {
            rows.append(drafts_[i]);
            continue;
        }
        rows.append({drafts[i], ++revisionCounter_});
        changed(first + int(i));
    }
    drafts_ = std::move(rows);
    const bool wasWaiting = waiting_;
    waiting_ = style.waitingRow && confirmed_.isEmpty() && drafts_.isEmpty();
    if (waiting_ != wasWaiting)
        changed(0);
    if (count() != before)
        changed(std::min(count(), before));
}

/// The first row whose content may have changed since the last call; the rows before it
/// kept their content and revision.
int TranscriptColumnRows::takeFirstChanged() {
    const int first = firstChanged_;
    firstChanged_ = std::numeric_limits<int>::max();
    return first;
}

int TranscriptColumnRows::count() const {
    if (fullText())
        return int(pieces_.size());
    return waiting_ ? 1 : int(confirmed_.size() + drafts_.size());
}

quint64 TranscriptColumnRows::revision(int row) const {
    const quint64 base = styleRevision_ << 40;
    if (fullText())
        return base | (pieceRevisions_[row] & 0xFFFFFFFFFF);
    if (waiting_)
        return base;
    if (row < confirmed_.size())
        return base | revisions_[row];
    return base | drafts_[row - confirmed_.size()].revision;
}

/// The interface language changed: every row is built again.
void TranscriptColumnRows::relabel() {
    ++styleRevision_;
    changed(0);
}

const Caption& TranscriptColumnRows::caption(int row) const {
    return row < confirmed_.size() ? confirmed_[row] : drafts_[row - confirmed_.size()].caption;
}

QString TranscriptColumnRows::engine(int row) const {
    return style_.engineTags ? caption(row).engine.value_or(QString()) : QString();
}

CaptionBubbles TranscriptColumnRows::value(int row) const {
    const bool confirmed = row < confirmed_.size();
    const Caption& caption = this->caption(row);
    CaptionBubbles value;
    value.original = caption.original;
    value.translation = caption.translation;
    value.size = style_.captionSize;
    value.accent = style_.accent;
    value.live = !confirmed || std::binary_search(live_.begin(), live_.end(), row);
    value.typeface = style_.typeface;
    value.keywords = style_.keywords;
    value.maximumWidth = style_.bubbleWidth;
    return value;
}

void TranscriptColumnRows::prepareWidth(int width) const {
    if (width == lines_.width())
        return;
    lines_.setWidth(width);
    // Where the rows of the full text end follows the width.
    for (quint64& revision : pieceRevisions_)
        revision = ++revisionCounter_;
}

int TranscriptColumnRows::height(int row, int width) const {
    if (fullText()) {
        if (text_.isEmpty())
            return CaptionLabel::heightFor(noFullText(), QFont(), width - 8) + 8;
        prepareWidth(width);
        return pieceHeight(range(row), width);
    }
    if (waiting_)
        return CaptionLabel::heightFor(L("等待语音"), QFont(), width - 8) + 8;
    if (style_.focus) {
        const QString& translation = caption(row).translation;
        if (translation.isEmpty())
            return 0;
        return CaptionLabel::heightFor(translation, focusFont(), width) + rowBottomPadding;
    }
    const int tag = engineTagText(engine(row)).isEmpty() ? 0 : EngineTag::tagHeight() + tagSpacing;
    return tag + CaptionBubbleView::heightFor(value(row), width) + rowBottomPadding;
}

int TranscriptColumnRows::estimate(int row, int width, bool* exact) const {
    if (!fullText() || text_.isEmpty()) {
        *exact = true;
        return height(row, width);
    }
    prepareWidth(width);
    const int end = row + 1 < pieces_.size() ? pieces_[row + 1] : int(text_.size());
    // A row whose lines are known is measured; another is as tall as its piece's characters
    // make lines of the length the text's lines have had so far.
    *exact = lines_.knows(end);
    if (*exact)
        return pieceHeight(range(row), width);
    const double lines = std::ceil((end - pieces_[row]) / lines_.charactersPerLine());
    const double below = end < text_.size() ? fullTextLineSpacing : 0;
    return int(std::ceil(lines * (lines_.lineHeight() + fullTextLineSpacing) - fullTextLineSpacing +
                         below));
}

QWidget* TranscriptColumnRows::create(int row, QWidget* parent) const {
    if (fullText()) {
        if (text_.isEmpty())
            return fullTranscript(QString(), style_.typeface, style_.captionSize, parent);
        const auto [start, end] = range(row);
        auto* label = new CaptionLabel(parent);
        label->setText(text_.mid(start, end - start));
        label->setCaptionFont(fullTextFont());
        label->setExtraLineSpacing(fullTextLineSpacing);
        label->setSelectable(true);
        label->setSharedSelection(&selection_, start);
        return label;
    }
    if (waiting_)
        return secondaryText(L("等待语音"), parent);
    if (style_.focus) {
        auto* label = new CaptionLabel(parent);
        label->setSelectable(true);
        refresh(label, row);
        return label;
    }
    auto* bubble = new BubbleRow(parent);
    bubble->setValue(engine(row), value(row));
    return bubble;
}

bool TranscriptColumnRows::refresh(QWidget* widget, int row) const {
    if (fullText()) {
        auto* label = dynamic_cast<CaptionLabel*>(widget);
        if (!label || text_.isEmpty())
            return false;
        const auto [start, end] = range(row);
        label->setText(text_.mid(start, end - start));
        label->setCaptionFont(fullTextFont());
        label->setExtraLineSpacing(fullTextLineSpacing);
        label->setHighlights({});
        label->setSharedSelection(&selection_, start);
        return true;
    }
    if (waiting_)
        return false;
    if (style_.focus) {
        auto* label = dynamic_cast<CaptionLabel*>(widget);
        if (!label)
            return false;
        const QString& translation = caption(row).translation;
        label->setText(translation);
        label->setCaptionFont(focusFont());
        label->setHighlights(keywordRanges(translation, style_.keywords));
        return true;
    }
    auto* bubble = dynamic_cast<BubbleRow*>(widget);
    if (!bubble)
        return false;
    bubble->setValue(engine(row), value(row));
    return true;
}

/// Finds more of the full text's line starts for about `budget` milliseconds; false once
/// all are known (or there is no full text), so that a jump far into a long text finds
/// them known. The rows whose ends the lines found correct (where a jump had them laid
/// out from a piece before them) change, for `takeFirstChanged`.
bool TranscriptColumnRows::settle(int budget) {
    if (!fullText() || lines_.width() <= 1)
        return false;
    QElapsedTimer clock;
    clock.start();
    while (!lines_.complete() && clock.elapsed() < budget)
        lines_.layOutMore();
    if (const std::optional<std::pair<int, int>> corrected = lines_.takeCorrected()) {
        // The rows on either side of a piece's place whose line start may have moved.
        const auto first = std::lower_bound(pieces_.begin() + 1, pieces_.end(), corrected->first);
        const auto last = std::upper_bound(first, pieces_.end(), corrected->second);
        for (auto place = first; place != last; ++place) {
            const qsizetype row = place - pieces_.begin();
            pieceRevisions_[row - 1] = ++revisionCounter_;
            pieceRevisions_[row] = ++revisionCounter_;
        }
        if (first != last)
            changed(int(first - pieces_.begin()) - 1);
    }
    return !lines_.complete();
}

/// The part of the full text a row shows: the lines that start from its piece's place to
/// the next piece's. Where the lines before it are not known, they are laid out from the
/// piece before (see `WrappedLineStarts`), so a jump into a long text lays out the pieces
/// it shows, not every one before them.
std::pair<int, int> TranscriptColumnRows::range(int row) const {
    const int size = int(text_.size());
    const int start = row == 0 ? 0 : lines_.startFrom(pieces_[row], pieces_[row - 1]);
    const int end =
        row + 1 < pieces_.size() ? lines_.startFrom(pieces_[row + 1], pieces_[row]) : size;
    return {start, std::max(start, end)};
}

/// The text a row shows.
QString TranscriptColumnRows::piece(int row) const {
    const auto [start, end] = range(row);
    return text_.mid(start, end - start);
}

// A part of the full text, with the spacing of the lines within it below it unless it ends
// the text; a part without lines (its piece's place fell inside a line) takes no room.
int TranscriptColumnRows::pieceHeight(std::pair<int, int> part, int width) const {
    if (part.second <= part.first)
        return 0;
    const int below = part.second < text_.size() ? int(fullTextLineSpacing) : 0;
    return CaptionLabel::heightFor(text_.mid(part.first, part.second - part.first), fullTextFont(),
                                   width, fullTextLineSpacing) +
           below;
}

// Splits a new full text into pieces. While the text only changed at its end (a draft, a
// new sentence), the pieces whose end was chosen wholly within the unchanged part keep
// their place and revision, so only the last rows are measured and built again.
void TranscriptColumnRows::setPieces(const QString& text, bool wasFull) {
    const qsizetype same = wasFull ? LayoutInputs::commonPrefix(text_, text) : 0;
    int kept = 0;
    while (kept + 1 < pieces_.size() && pieces_[kept] + pieceSize + pieceLookahead < same)
        ++kept;
    // The lines are known up to a little before the change; a kept piece whose row ends
    // after that may end elsewhere now.
    if (wasFull)
        lines_.setText(text, same);
    else
        lines_.setText(text);
    const int known = lines_.unchangedUpTo();
    int unchanged = kept;
    while (unchanged > 0 && pieces_[unchanged] > known)
        --unchanged;
    for (int row = unchanged; row < kept; ++row)
        pieceRevisions_[row] = ++revisionCounter_;
    if (unchanged < kept)
        changed(unchanged);
    pieces_.resize(kept);
    pieceRevisions_.resize(kept);
    int start = kept > 0 ? pieceEnd(text, pieces_.last()) : 0;
    do {
        pieces_.append(start);
        pieceRevisions_.append(++revisionCounter_);
        start = pieceEnd(text, start);
    } while (start < text.size());
    changed(kept);
    // What was selected belongs to the text before.
    selection_.setText(text);
}

void TranscriptColumnRows::touch(int row) {
    revisions_[row] = ++revisionCounter_;
    changed(row);
}

// Takes the lane's confirmed captions; a row that shows the same caption as before keeps
// its revision. Captions `appended` after those shown are taken into the rows' own list,
// which then no longer shares the caller's: the next ones are appended to it in place.
void TranscriptColumnRows::setConfirmed(const QList<Caption>& captions, qsizetype appended) {
    if (captions.isSharedWith(confirmed_))
        return;
    if (appended > 0 && captions.size() == confirmed_.size() + appended && live_.isEmpty()) {
        for (qsizetype i = confirmed_.size(); i < captions.size(); ++i) {
            confirmed_.append(captions.at(i));
            revisions_.append(++revisionCounter_);
            if (!index_.isEmpty())
                index_.insert(captions.at(i).id, int(i));
            changed(int(i));
        }
        return;
    }
    QList<quint64> revisions(captions.size());
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (i < confirmed_.size() && !live_.contains(int(i)) && confirmed_[i] == captions[i]) {
            revisions[i] = revisions_[i];
        } else {
            revisions[i] = ++revisionCounter_;
            changed(int(i));
        }
    }
    confirmed_ = captions;
    revisions_ = std::move(revisions);
    live_.clear();
    index_.clear();
}

int TranscriptColumnRows::confirmedRow(const QUuid& id) const {
    if (confirmed_.isEmpty())
        return -1;
    if (index_.isEmpty()) {
        index_.reserve(confirmed_.size());
        for (qsizetype i = 0; i < confirmed_.size(); ++i)
            index_.insert(confirmed_[i].id, int(i));
    }
    return index_.value(id, -1);
}

QWidget* fullTranscript(const QString& text, CaptionTypeface typeface, double captionSize,
                        QWidget* parent) {
    if (text.isEmpty())
        return secondaryText(noFullText(), parent);
    auto* label = new CaptionLabel(parent);
    label->setText(text);
    label->setCaptionFont(displayFont(typeface, captionSize, false));
    label->setExtraLineSpacing(TranscriptColumnRows::fullTextLineSpacing);
    label->setSelectable(true);
    return label;
}

} // namespace parvane
