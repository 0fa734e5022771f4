/*
 * Measures, wraps, paints and selects caption text. Setters that affect wrapping mark the layout
 * stale by setting its width to -1, and painting or a mouse press lays the text out again when
 * needed; a new wrapped text over a current layout is laid out at once, so that less is repainted.
 * Wrapped text lives in a paragraph object, single-line text in a QTextLayout that may be cut at
 * its head. Heights can also be asked for without a widget, through small caches. Several labels
 * can show pieces of one text and share a selection through their offsets.
 */
#include "display/views/CaptionLabel.h"

#include "display/views/LayoutInputs.h"
#include "records/TranscriptLanguageRules.h"
#include "workspace/InterfaceText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace parvane {
namespace {

QTextOption optionFor(bool rtl, bool singleLine) {
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute stops Qt from mirroring left and right by text direction, so right-to-left
    // text stays at the right edge.
    option.setAlignment(rtl ? (Qt::AlignRight | Qt::AlignAbsolute)
                            : (Qt::AlignLeft | Qt::AlignAbsolute));
    option.setWrapMode(singleLine ? QTextOption::NoWrap
                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays the text out at `width`; returns the height used.
double layOut(QTextLayout& layout, int width, double extraSpacing) {
    const QFontMetricsF metrics(layout.font());
    double y = 0;
    layout.beginLayout();
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1));
        if (!first)
            y += extraSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    layout.endLayout();
    if (first)
        y = metrics.height();
    return y;
}

// Shows a text that keeps only glyphs: line separators inside captions become spaces.
QString displayable(const QString& text) {
    // Characters are replaced one for one, so positions in the result are positions in the source
    // text.
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

// Texts at least this long are measured incrementally; shorter ones are laid out directly.
constexpr qsizetype longText = 1024;

// The long texts measured most recently, one per font, width and spacing: a transcript that is
// measured again after its draft changed shares everything but its end with its previous text.
class LongTextHeights {
public:
    // The text is not part of the key: a hit hands the new text to the layout last used with that
    // font, width and spacing, which then works out the difference.
    double height(const QString& text, const QFont& font, int width, double extraSpacing) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
            return entry.width == width && entry.spacing == extraSpacing && entry.font == font;
        });
        if (it == entries_.end()) {
            // Holds four layouts at most. New ones go in front and a hit does not move its entry,
            // so the one dropped is the oldest created.
            if (entries_.size() >= 4)
                entries_.pop_back();
            entries_.insert(entries_.begin(),
                            Entry{font, width, extraSpacing, std::make_unique<ParagraphLayout>()});
            it = entries_.begin();
            it->layout->setFont(font);
            it->layout->setWidth(width);
            it->layout->setExtraLineSpacing(extraSpacing);
        }
        it->layout->setTextOption(optionFor(TranscriptLanguageRules::isRTL(text), false));
        it->layout->setText(text);
        return it->layout->height();
    }

private:
    struct Entry {
        QFont font;
        int width;
        double spacing;
        std::unique_ptr<ParagraphLayout> layout;
    };
    std::vector<Entry> entries_;
};

// The heights of the short texts measured most recently. A row is measured by the list that
// places it and again by the view that shows it, and a draft is new text every time.
class RecentHeights {
public:
    // Unused slots have width -1, which no non-negative width matches.
    std::optional<int> find(const QString& text, const QFont& font, int width,
                            double spacing) const {
        for (const Entry& entry : entries_)
            if (entry.width == width && entry.spacing == spacing && entry.text == text &&
                entry.font == font)
                return entry.height;
        return std::nullopt;
    }
    void add(const QString& text, const QFont& font, int width, double spacing, int height) {
        // Writes in a ring of 16: after slot 15 comes slot 0, so the seventeenth height replaces
        // the oldest. The caller adds a height only after a failed search, which keeps duplicates
        // out.
        entries_[next_] = Entry{text, font, width, spacing, height};
        next_ = (next_ + 1) % entries_.size();
    }

private:
    struct Entry {
        QString text;
        QFont font;
        int width = -1;
        double spacing = 0;
        int height = 0;
    };
    std::array<Entry, 16> entries_;
    size_t next_ = 0;
};

} // namespace

void SharedSelection::setText(const QString& text) {
    text_ = text;
    if (anchor_ < 0 && cursor_ < 0)
        return;
    // The old positions refer to the old text, and -1 stands for no selection. Listeners are told
    // only if there was something to drop.
    anchor_ = cursor_ = -1;
    emit changed();
}

void SharedSelection::select(int anchor, int cursor) {
    // Positions past either end are pulled in: in a text of 10, 3 to 15 becomes 3 to 10.
    const int size = int(text_.size());
    anchor = std::clamp(anchor, 0, size);
    cursor = std::clamp(cursor, 0, size);
    if (anchor == anchor_ && cursor == cursor_)
        return;
    anchor_ = anchor;
    cursor_ = cursor;
    emit changed();
}

QString SharedSelection::selectedText() const {
    if (anchor_ < 0 || cursor_ < 0 || anchor_ == cursor_)
        return {};
    // A backward drag leaves the cursor before the anchor: 7 and 3 give the four characters from
    // 3.
    const int from = std::min(anchor_, cursor_);
    return text_.mid(from, std::abs(cursor_ - anchor_));
}

CaptionLabel::CaptionLabel(QWidget* parent) : QWidget(parent) {
    font_ = font();
    setAttribute(Qt::WA_StaticContents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    relayout();
}

void CaptionLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    const bool rtl = TranscriptLanguageRules::isRTL(text_);
    anchor_ = cursor_ = -1;
    setAccessibleName(text_);
    updateGeometry();
    // The partial repaint needs the previous layout to be valid at this width and in this
    // direction; otherwise lines above the change may have moved too, and the layout is left to
    // the next paint.
    if (!singleLine_ && rtl == rtl_ && laidOutWidth_ == std::max(1, width())) {
        // Lay the change out now, so that only the lines from the first changed one on are
        // painted again: a running transcript changes at its end.
        relayout();
        update(QRect(0, int(std::floor(paragraph_.changedTop())), width(), height()));
        return;
    }
    rtl_ = rtl;
    laidOutWidth_ = -1;
    update();
}

void CaptionLabel::setCaptionFont(const QFont& font) {
    if (LayoutInputs::sameFont(font, font_))
        return;
    font_ = font;
    laidOutWidth_ = -1;
    updateGeometry();
    update();
}

void CaptionLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void CaptionLabel::setHighlights(const QList<KeywordRange>& ranges) {
    if (ranges == highlights_)
        return;
    highlights_ = ranges;
    update();
}

void CaptionLabel::setSingleLine(bool single) {
    singleLine_ = single;
    setSizePolicy(QSizePolicy::Preferred, single ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    laidOutWidth_ = -1;
    updateGeometry();
    update();
}

void CaptionLabel::setExtraLineSpacing(double spacing) {
    if (spacing == extraSpacing_)
        return;
    extraSpacing_ = spacing;
    laidOutWidth_ = -1;
    updateGeometry();
    update();
}

void CaptionLabel::setSelectable(bool selectable) {
    selectable_ = selectable;
    setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
    setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
}

void CaptionLabel::setSharedSelection(SharedSelection* selection, int offset) {
    if (selection == shared_ && offset == sharedOffset_)
        return;
    // The old selection is let go first, or its changes would still repaint this label.
    disconnect(sharedChanged_);
    shared_ = selection;
    sharedOffset_ = offset;
    if (selection)
        sharedChanged_ =
            connect(selection, &SharedSelection::changed, this, qOverload<>(&CaptionLabel::update));
    update();
}

std::pair<int, int> CaptionLabel::selectedRange() const {
    int anchor = anchor_;
    int cursor = cursor_;
    if (shared_) {
        if (shared_->anchor() < 0 || shared_->cursor() < 0)
            return {0, 0};
        const int length = int(text_.size());
        // Turns shared positions into positions in this piece. With offset 10 and length 5, a
        // shared selection of 8 to 12 becomes 0 to 2, and one of 20 to 30 becomes 5 to 5, which
        // selects nothing.
        anchor = std::clamp(shared_->anchor() - sharedOffset_, 0, length);
        cursor = std::clamp(shared_->cursor() - sharedOffset_, 0, length);
    }
    if (anchor < 0 || cursor < 0)
        return {0, 0};
    return {std::min(anchor, cursor), std::max(anchor, cursor)};
}

void CaptionLabel::select(int anchor, int cursor) {
    if (shared_) {
        shared_->select(sharedOffset_ + anchor, sharedOffset_ + cursor);
        return;
    }
    // Without a shared selection the positions count in the shown text, which for a cut single
    // line begins with the ellipsis.
    anchor_ = anchor;
    cursor_ = cursor;
    update();
}

void CaptionLabel::selectAll() {
    if (shared_)
        shared_->select(0, int(shared_->text().size()));
    else
        select(0, shownLength());
}

QString CaptionLabel::selectedText() const {
    if (shared_)
        return shared_->selectedText();
    if (anchor_ < 0 || cursor_ < 0 || anchor_ == cursor_)
        return {};
    // shownOffset_ leads back to the full text: if the kept tail begins at character 6, the offset
    // is 5 and shown position 1, just after the ellipsis, is character 6.
    const int from = std::min(anchor_, cursor_) + shownOffset_;
    const int to = std::max(anchor_, cursor_) + shownOffset_;
    return text_.mid(from, to - from);
}

int CaptionLabel::heightFor(const QString& text, const QFont& font, int width, double extraSpacing,
                            bool singleLine) {
    // One line has the same height at any width, so the width and the text play no part.
    if (singleLine)
        return int(std::ceil(QFontMetricsF(font).height()));
    // Long texts take the incremental path, short ones the cache of finished heights. Both caches
    // are thread_local, so threads measuring at once do not share a layout.
    if (text.size() >= longText) {
        static thread_local LongTextHeights heights;
        return int(std::ceil(heights.height(text, font, std::max(width, 1), extraSpacing)));
    }
    static thread_local RecentHeights recent;
    if (const std::optional<int> known = recent.find(text, font, width, extraSpacing))
        return *known;
    QTextLayout layout(displayable(text), font);
    layout.setCacheEnabled(false);
    layout.setTextOption(optionFor(TranscriptLanguageRules::isRTL(text), false));
    const int height = int(std::ceil(layOut(layout, width, extraSpacing)));
    recent.add(text, font, width, extraSpacing, height);
    return height;
}

QTextOption CaptionLabel::wrappedOption(bool rightToLeft) {
    return optionFor(rightToLeft, false);
}

QList<QTextLayout::FormatRange> CaptionLabel::highlightFormats(const QList<KeywordRange>& ranges,
                                                               const QColor& color) {
    QList<QTextLayout::FormatRange> formats;
    QColor background = color;
    background.setAlphaF(0.16f);
    for (const KeywordRange& range : ranges) {
        QTextLayout::FormatRange format;
        format.start = range.start;
        format.length = range.length;
        format.format.setBackground(background);
        formats.append(format);
    }
    return formats;
}

int CaptionLabel::heightForWidth(int width) const {
    // A current layout already knows its height at that width; -1 marks a stale one and falls
    // through to measuring.
    if (!singleLine_ && laidOutWidth_ >= 0 && width == laidOutWidth_)
        return int(std::ceil(paragraph_.height()));
    return heightFor(text_, font_, width, extraSpacing_, singleLine_);
}

QSize CaptionLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    // The hint is at most 640 wide; a long text's head usually settles that without measuring
    // the whole text.
    constexpr qsizetype head = 512;
    double advance = 0;
    if (text_.size() > head)
        advance = metrics.horizontalAdvance(displayable(text_.left(head)));
    // Also reached by texts of up to 512 characters, whose advance is still 0.
    if (advance < 640)
        advance = metrics.horizontalAdvance(displayable(text_));
    // One spare pixel, so that rounding does not wrap the last word: 300.4 gives 302.
    const int width = int(std::ceil(advance)) + 1;
    return QSize(std::min(width, 640), singleLine_ ? int(std::ceil(metrics.height()))
                                                   : heightForWidth(std::min(width, 640)));
}

QSize CaptionLabel::minimumSizeHint() const {
    return QSize(0, int(std::ceil(QFontMetricsF(font_).height())));
}

void CaptionLabel::relayout() {
    const int width = std::max(1, this->width());
    laidOutWidth_ = width;
    shownOffset_ = 0;
    if (!singleLine_) {
        // The paragraph lays out again only what changed since the last time.
        paragraph_.setFont(font_);
        paragraph_.setTextOption(optionFor(rtl_, false));
        paragraph_.setWidth(width);
        paragraph_.setExtraLineSpacing(extraSpacing_);
        paragraph_.setText(text_);
        return;
    }
    shown_ = displayable(text_);
    const QFontMetricsF metrics(font_);
    if (metrics.horizontalAdvance(shown_) > width) {
        // Cut at the head, keeping the newest words in view.
        const QString ellipsis = QStringLiteral("…");
        // The kept tail grows backwards until the next step would exceed what the ellipsis leaves:
        // at width 100 with an ellipsis of 10, the tail may take 90.
        const double room = width - metrics.horizontalAdvance(ellipsis);
        // Steps by grapheme, so surrogate pairs and combining marks are not split.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown_);
        graphemes.toEnd();
        qsizetype start = shown_.size();
        while (start > 0) {
            const qsizetype previous = graphemes.toPreviousBoundary();
            if (previous < 0 || metrics.horizontalAdvance(shown_.mid(previous)) > room)
                break;
            start = previous;
        }
        // The ellipsis takes one position, hence the 1. The whole text was too wide, so at least
        // one character is cut and the offset is not negative.
        shownOffset_ = int(start) - 1;
        shown_ = ellipsis + shown_.mid(start);
    }
    layout_.setText(shown_);
    layout_.setFont(font_);
    layout_.setTextOption(optionFor(rtl_, true));
    layOut(layout_, width, extraSpacing_);
}

QColor CaptionLabel::textColor() const {
    return color_.isValid() ? color_ : palette().color(QPalette::WindowText);
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    // Picks up the changes the setters put off, and must come before shownOffset_ is read.
    if (laidOutWidth_ != std::max(1, width()))
        relayout();
    QPainter painter(this);
    painter.setPen(textColor());
    QList<KeywordRange> shifted;
    for (const KeywordRange& range : std::as_const(highlights_)) {
        // Moves highlights into the shown text and trims them at the ellipsis. With offset 5,
        // characters 4 to 8 become 1 to 3; a range wholly in the cut part is left with no length
        // and is dropped.
        const int start = std::max(range.start - shownOffset_, shownOffset_ > 0 ? 1 : 0);
        const int end = range.start + range.length - shownOffset_;
        if (end > start)
            shifted.append({start, end - start});
    }
    QList<QTextLayout::FormatRange> formats = highlightFormats(shifted, textColor());
    if (const auto [from, to] = selectedRange(); to > from) {
        QTextLayout::FormatRange selection;
        selection.start = from;
        selection.length = to - from;
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        formats.append(selection);
    }
    if (!singleLine_) {
        // Only the lines in the area being painted: a long transcript is mostly out of view.
        paragraph_.draw(&painter, QPointF(0, 0), formats, QRectF(event->rect()));
        return;
    }
    double y = 0;
    if (layout_.lineCount() > 0)
        y = std::max(0.0, (height() - layout_.lineAt(0).height()) / 2);
    layout_.draw(&painter, QPointF(0, y), formats);
}

void CaptionLabel::resizeEvent(QResizeEvent* event) {
    // Wrapped text stays put at the top when only the height changes, so then only the newly
    // uncovered part is painted; a new width wraps the lines again and a single line is
    // centred in the height, so those repaint everything.
    if (singleLine_ || event->oldSize().width() != width()) {
        laidOutWidth_ = -1;
        update();
    }
}

int CaptionLabel::positionAt(const QPointF& point) const {
    if (!singleLine_)
        return paragraph_.cursorAt(point);
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
        // The last line takes points below it too, so a drag past the bottom still gives a
        // position. With the one line of single-line mode, the vertical centring therefore does
        // not matter here.
        if (point.y() < line.y() + line.height() || i == layout_.lineCount() - 1)
            return line.xToCursor(point.x());
    }
    return 0;
}

void CaptionLabel::mousePressEvent(QMouseEvent* event) {
    if (!selectable_ || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The position is looked up in the line breaks, so these have to fit the present width first.
    if (laidOutWidth_ != std::max(1, width()))
        relayout();
    const int at = positionAt(event->position());
    select(at, at);
}

void CaptionLabel::mouseMoveEvent(QMouseEvent* event) {
    const bool selecting = shared_ ? shared_->anchor() >= 0 : anchor_ >= 0;
    if (!selectable_ || !selecting || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!shared_) {
        // The anchor stays where the press put it, so the range grows or shrinks from there.
        cursor_ = positionAt(event->position());
        update();
        return;
    }
    // The drag may have left this piece for a neighbouring one of the same text.
    int cursor = sharedOffset_ + positionAt(event->position());
    // Qt keeps sending the drag to the label that was pressed, so the neighbour under the pointer
    // is looked up through the parent and asked in its own coordinates. Position 3 in a piece with
    // offset 40 gives 43.
    if (QWidget* area = parentWidget()) {
        const QPoint at = area->mapFromGlobal(event->globalPosition().toPoint());
        auto* other = dynamic_cast<CaptionLabel*>(area->childAt(at));
        if (other && other != this && other->shared_ == shared_) {
            if (other->laidOutWidth_ != std::max(1, other->width()))
                other->relayout();
            cursor = other->sharedOffset_ + other->positionAt(QPointF(other->mapFrom(area, at)));
        }
    }
    shared_->select(shared_->anchor(), cursor);
}

void CaptionLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    selectAll();
}

void CaptionLabel::keyPressEvent(QKeyEvent* event) {
    // With nothing selected the key is passed on, so the clipboard keeps its content and a parent
    // can handle it.
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && selectable_) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptionLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_ || text_.isEmpty()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // Not a nested event loop: the label can go while the menu is open (a new record, a
    // sign-out).
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Taken as the menu opens, since the selection may change while it is up. With nothing
    // selected, copying takes the whole text, shared or own, as it is at that later moment.
    const QString selected = selectedText();
    connect(menu->addAction(L("拷贝")), &QAction::triggered, this, [this, selected] {
        QApplication::clipboard()->setText(!selected.isEmpty() ? selected
                                           : shared_           ? shared_->text()
                                                               : text_);
    });
    connect(menu->addAction(L("全选")), &QAction::triggered, this, [this] { selectAll(); });
    menu->popup(event->globalPos());
}

void CaptionLabel::changeEvent(QEvent* event) {
    // Colours are looked up while painting, so the layout stays valid.
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace parvane
