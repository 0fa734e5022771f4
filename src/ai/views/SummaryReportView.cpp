/*
 * Shows a report as text that can be selected and copied, without laying out a long one in one go.
 * setReport cuts the report into paragraphs and pieces, measures them and calls restart, which
 * drops the layouts and places the pieces by estimated height. Pieces then get their lines in
 * short turns of the idle timer, or at once when painting or hit testing needs them, and place()
 * corrects the positions. The selection is an anchor and a focus, each a paragraph and an offset
 * in it; offsetOf and positionOf translate between these and offsets in the whole text.
 */
#include "ai/views/SummaryReportView.h"

#include "ai/views/SummaryReportAccessible.h"
#include "widgets/Clipboard.h"
#include "widgets/SecondaryText.h"
#include "workspace/InterfaceText.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace parvane {
namespace {

// A paragraph is laid out in pieces of at most this many characters, each on its own, so any
// one of them can be laid out without those before it.
constexpr int pieceSize = 4000;
// A piece ends at a break within this many characters before its limit where there is one.
constexpr int breakSearch = 400;
// Time given to laying out pieces off screen between two events.
constexpr int turnMilliseconds = 8;
// Between the bullet and its point's text.
constexpr int bulletGap = 9;
// Between a heading and its points, and between points.
constexpr int sectionSpacing = 8;

// Measured for the indent and drawn with the same font, so the gap before a point's text stays
// right.
const QString bullet = QStringLiteral("•");

// From 0x2E80 up, a break is taken without a space, which suits Chinese text. Surrogates lie in
// this range too, so the caller has to check for a cut pair.
bool breaksAfter(QChar c) {
    return c.isSpace() || c.unicode() >= 0x2E80;
}

// Where the pieces of a text of `size` characters start: each piece ends at a break near its
// limit (a space, or between Chinese characters), never inside a surrogate pair.
std::vector<std::pair<int, int>> pieces(const QString& text) {
    // Holds the start and length of each piece, in order and without gaps. An empty text gives one
    // piece (0, 0), and 9000 characters without a break give (0, 4000), (4000, 4000) and (8000,
    // 1000).
    std::vector<std::pair<int, int>> made;
    int start = 0;
    const int size = int(text.size());
    while (size - start > pieceSize) {
        int end = start + pieceSize;
        for (int i = end; i > end - breakSearch; --i)
            if (breaksAfter(text[i - 1])) {
                end = i;
                break;
            }
        // The other half of a high surrogate would start the next piece; giving up one character
        // moves the pair there whole.
        if (text[end - 1].isHighSurrogate())
            --end;
        made.emplace_back(start, end - start);
        start = end;
    }
    made.emplace_back(start, size - start);
    return made;
}

} // namespace

SummaryReportView::SummaryReportView(Look look, QWidget* parent) : QWidget(parent), look_(look) {
    setObjectName(QStringLiteral("summaryReport"));
    SummaryReportAccessible::install();
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    // An interval of 0 fires once waiting events are handled, so input and painting get their turn
    // between two rounds of layout.
    idle_.setSingleShot(true);
    idle_.setInterval(0);
    connect(&idle_, &QTimer::timeout, this, &SummaryReportView::continueLayout);
}

SummaryReportView::~SummaryReportView() = default;

void SummaryReportView::setReport(const SummaryReport& report) {
    const QString before = text_;
    paragraphs_.clear();
    // The parameter before is the space above the paragraph, not the old text outside the lambda.
    const auto add = [this](Role role, const QString& text, qreal before) {
        Paragraph paragraph{role, text, before, 0, 0, {}};
        // Line feeds inside a paragraph start new lines of it.
        paragraph.text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        for (const auto& [start, length] : pieces(paragraph.text))
            paragraph.pieces.push_back(Piece{start, length, 0, 0, false, 0, 0, nullptr});
        paragraphs_.push_back(std::move(paragraph));
    };
    if (look_.title)
        add(Role::title, report.title, 0);
    add(Role::overview, report.overview, paragraphs_.empty() ? 0 : look_.spacing);
    for (const SummaryReport::Section& section : report.sections) {
        add(Role::heading, section.heading, look_.spacing);
        for (const QString& point : section.points)
            add(Role::point, point, sectionSpacing);
    }
    // The text as shown, kept whole for copying and for assistive technology, which reads it
    // in many small requests.
    QStringList lines;
    for (const Paragraph& paragraph : paragraphs_) {
        QString line = paragraph.text;
        line.replace(QChar::LineSeparator, QLatin1Char('\n'));
        lines << (paragraph.role == Role::point ? QStringLiteral("• ") + line : line);
    }
    text_ = lines.join(QLatin1Char('\n'));
    setAccessibleName(report.title);
    // Old positions could point past the new paragraphs. measure() has to come before restart(),
    // which places the pieces by the advances it sums, and the notification comes last because it
    // reads the new text.
    anchor_ = focus_ = {};
    measure();
    restart();
    SummaryReportAccessible::textChanged(this, before);
}

QString SummaryReportView::text() const {
    return text_;
}

// Joins the paragraphs' own texts, so the bullet marks are left out: a selection over a point
// shown as "• xy" gives "xy".
QString SummaryReportView::selectedText() const {
    const Position from = std::min(anchor_, focus_);
    const Position to = std::max(anchor_, focus_);
    if (from == to || paragraphs_.empty())
        return {};
    QStringList parts;
    for (int i = from.paragraph; i <= to.paragraph && i < int(paragraphs_.size()); ++i) {
        const QString& text = paragraphs_[size_t(i)].text;
        const int start = i == from.paragraph ? from.offset : 0;
        const int end = i == to.paragraph ? to.offset : int(text.size());
        QString part = text.mid(start, end - start);
        part.replace(QChar::LineSeparator, QLatin1Char('\n'));
        parts << part;
    }
    return parts.join(QLatin1Char('\n'));
}

void SummaryReportView::selectAll() {
    if (paragraphs_.empty())
        return;
    anchor_ = {};
    focus_ = {int(paragraphs_.size()) - 1, int(paragraphs_.back().text.size())};
    update();
}

// The characters that the shown text puts before the paragraph's own. This must match the "• "
// written in setReport, or offsets drift by the difference at each point.
int SummaryReportView::markLength(const Paragraph& paragraph) const {
    return paragraph.role == Role::point ? 2 : 0;
}

// Adds mark, text and one line feed for each paragraph before the position. With the paragraphs
// "Hello", "A" and the point "xy", position {2, 1} gives 6 + 2 + 2 + 1 = 11, the y in the shown
// text.
int SummaryReportView::offsetOf(Position position) const {
    int offset = 0;
    for (int i = 0; i < position.paragraph && i < int(paragraphs_.size()); ++i)
        offset += markLength(paragraphs_[size_t(i)]) + int(paragraphs_[size_t(i)].text.size()) + 1;
    if (position.paragraph < int(paragraphs_.size()))
        offset += markLength(paragraphs_[size_t(position.paragraph)]) + position.offset;
    return offset;
}

// The reverse of offsetOf, clamped at both ends. An offset on the mark goes to the point's first
// character: in the same example 9 loses 6 and then 2, and the 1 left in the third paragraph
// becomes {2, 0}. An offset on a line feed is the end of the paragraph before it.
SummaryReportView::Position SummaryReportView::positionOf(int offset) const {
    offset = std::max(offset, 0);
    for (int i = 0; i < int(paragraphs_.size()); ++i) {
        const Paragraph& paragraph = paragraphs_[size_t(i)];
        const int length = markLength(paragraph) + int(paragraph.text.size());
        if (offset <= length)
            return {i, std::max(offset - markLength(paragraph), 0)};
        offset -= length + 1;
    }
    if (paragraphs_.empty())
        return {};
    return {int(paragraphs_.size()) - 1, int(paragraphs_.back().text.size())};
}

std::pair<int, int> SummaryReportView::selectedRange() const {
    return {offsetOf(std::min(anchor_, focus_)), offsetOf(std::max(anchor_, focus_))};
}

int SummaryReportView::cursorOffset() const {
    return offsetOf(focus_);
}

void SummaryReportView::selectRange(int anchor, int cursor) {
    anchor_ = positionOf(anchor);
    focus_ = positionOf(cursor);
    update();
}

QRect SummaryReportView::characterRect(int offset) const {
    const Position at = positionOf(offset);
    // Converting back tells whether the offset was one of the paragraph's own: 9 in that example
    // returns as 10, so the mark has no box, and neither has an offset past the end.
    if (paragraphs_.empty() || offsetOf(at) != offset)
        return {};
    const Paragraph& paragraph = paragraphs_[size_t(at.paragraph)];
    if (at.offset >= int(paragraph.text.size()))
        return {};
    for (const Piece& piece : paragraph.pieces) {
        if (at.offset >= piece.start + piece.length)
            continue;
        if (!piece.laid)
            return {}; // placed once it is laid out, a few pieces at a time
        const int within = at.offset - piece.start;
        const QTextLine line = piece.layout->lineForTextPosition(within);
        if (!line.isValid())
            return {};
        const qreal x = line.cursorToX(within);
        // In right-to-left text the next cursor position lies to the left, hence the smaller x and
        // the absolute width. A character without width still gets one pixel.
        const qreal next = line.cursorToX(within + 1);
        return QRectF(indentOf(paragraph.role) + std::min(x, next),
                      paragraph.top + piece.top + line.y(), std::max(std::abs(next - x), 1.0),
                      line.height())
            .toAlignedRect();
    }
    return {};
}

int SummaryReportView::offsetAt(const QPoint& point) {
    return offsetOf(positionAt(point));
}

bool SummaryReportView::layoutComplete() const {
    for (const Paragraph& paragraph : paragraphs_)
        for (const Piece& piece : paragraph.pieces)
            if (!piece.laid)
                return false;
    // Without a width nothing can be laid out, so even a view with no paragraphs is not complete
    // then.
    return width_ > 0;
}

qsizetype SummaryReportView::laidOutCharacters() const {
    qsizetype laid = 0;
    for (const Paragraph& paragraph : paragraphs_)
        for (const Piece& piece : paragraph.pieces)
            if (piece.laid)
                laid += piece.length;
    return laid;
}

QFont SummaryReportView::fontOf(Role role) const {
    QFont shown = font();
    if (role == Role::title) {
        shown.setPointSizeF(shown.pointSizeF() * 1.4);
        shown.setBold(true);
    } else if (role == Role::heading) {
        shown.setBold(true);
    }
    return shown;
}

qreal SummaryReportView::indentOf(Role role) const {
    return role == Role::point ? QFontMetricsF(font()).horizontalAdvance(bullet) + bulletGap : 0;
}

// Needed for a new report or font only: the sums don't depend on the width, so a resize can
// estimate heights without reading the text again.
void SummaryReportView::measure() {
    // As many lines as a piece's characters fill at an average advance; Chinese characters
    // take about a line's height each.
    for (Paragraph& paragraph : paragraphs_) {
        const QFontMetricsF metrics(fontOf(paragraph.role));
        const qreal wide = metrics.height() * 0.9;
        const qreal narrow = metrics.averageCharWidth();
        for (Piece& piece : paragraph.pieces) {
            piece.advance = 0;
            piece.feeds = 0;
            for (const QChar c : QStringView(paragraph.text).mid(piece.start, piece.length)) {
                if (c == QChar::LineSeparator)
                    ++piece.feeds;
                piece.advance += c.unicode() >= 0x2E80 ? wide : narrow;
            }
        }
    }
}

// Lines are rounded up and forced breaks added: an advance of 950 in 300 pixels with 2 line feeds
// counts as 4 + 2 = 6 lines. An empty piece counts as 0 until layOut gives it a line's height. The
// room is at least 1, so a view narrower than the indent does not divide by zero.
qreal SummaryReportView::estimate(const Paragraph& paragraph, const Piece& piece) const {
    const qreal room = std::max<qreal>(width_ - indentOf(paragraph.role), 1);
    return (std::ceil(piece.advance / room) + piece.feeds) *
           QFontMetricsF(fontOf(paragraph.role)).lineSpacing();
}

// Offsets inside the layout count from the piece's start, so callers subtract or add piece.start.
// Only the piece's height is set here; place() has to run afterwards to move what follows.
void SummaryReportView::layOut(Paragraph& paragraph, Piece& piece) const {
    auto layout = std::make_unique<QTextLayout>(paragraph.text.mid(piece.start, piece.length),
                                                fontOf(paragraph.role), this);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Glyphs are shaped again when drawn: a long report keeps only its lines.
    layout->setCacheEnabled(false);
    const qreal room = std::max<qreal>(width_ - indentOf(paragraph.role), 1);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(room);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    // An empty text still takes a line.
    piece.height = layout->lineCount() > 0 ? y : QFontMetricsF(fontOf(paragraph.role)).height();
    piece.layout = std::move(layout);
    piece.laid = true;
}

// Stacks everything from the top, with real heights where laid out and estimates elsewhere. A
// paragraph's top is in the view's coordinates, a piece's top counts from its paragraph. The
// result says whether the total moved by half a pixel or more, which is when callers announce a
// new height.
bool SummaryReportView::place() const {
    qreal y = 0;
    for (Paragraph& paragraph : paragraphs_) {
        y += paragraph.before;
        paragraph.top = y;
        qreal within = 0;
        for (Piece& piece : paragraph.pieces) {
            piece.top = within;
            within += piece.laid ? piece.height : estimate(paragraph, piece);
        }
        paragraph.height = within;
        y += within;
    }
    const bool changed = std::abs(y - total_) >= 0.5;
    total_ = y;
    return changed;
}

qreal SummaryReportView::total() const {
    return total_;
}

// Lines wrapped for another width or font are of no use, so all pieces go back to estimates. laid
// and layout are cleared together because code that finds laid set uses the layout without a
// check.
void SummaryReportView::restart() {
    width_ = width();
    for (Paragraph& paragraph : paragraphs_)
        for (Piece& piece : paragraph.pieces) {
            piece.laid = false;
            piece.layout.reset();
        }
    place();
    updateGeometry();
    update();
    if (width_ > 0)
        idle_.start();
}

void SummaryReportView::continueLayout() {
    if (width_ <= 0)
        return;
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    for (Paragraph& paragraph : paragraphs_) {
        for (Piece& piece : paragraph.pieces) {
            if (piece.laid)
                continue;
            // Checked before each piece, so a turn runs over by one piece at most. Pieces that
            // painting has already laid out are passed over, and the timer starts again only while
            // some are left.
            if (clock.elapsed() >= turnMilliseconds) {
                more = true;
                break;
            }
            layOut(paragraph, piece);
        }
        if (more)
            break;
    }
    if (place())
        updateGeometry();
    update();
    if (more)
        idle_.start();
}

int SummaryReportView::heightForWidth(int width) const {
    if (width == width_)
        return int(std::ceil(total()));
    // Another width: estimated, without laying anything out.
    const int kept = width_;
    // estimate() reads width_, so it is swapped for the sum and put back before returning; the
    // pieces already laid out belong to the old width.
    width_ = width;
    qreal y = 0;
    for (const Paragraph& paragraph : paragraphs_) {
        y += paragraph.before;
        for (const Piece& piece : paragraph.pieces)
            y += estimate(paragraph, piece);
    }
    width_ = kept;
    return int(std::ceil(y));
}

QSize SummaryReportView::sizeHint() const {
    const int width = width_ > 0 ? width_ : 400;
    return {width, heightForWidth(width)};
}

QSize SummaryReportView::minimumSizeHint() const {
    return {60, int(std::ceil(QFontMetricsF(font()).height()))};
}

void SummaryReportView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A change of height alone leaves the line breaks valid. Restarting on it would throw the
    // layouts away whenever the view is resized to its newly placed height.
    if (width() != width_)
        restart();
}

void SummaryReportView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Advances and lines both depend on the font. Colours are looked up while painting, so a new
    // palette needs only a repaint.
    if (event->type() == QEvent::FontChange) {
        measure();
        restart();
    }
    if (event->type() == QEvent::PaletteChange)
        update();
}

void SummaryReportView::paintEvent(QPaintEvent* event) {
    if (width_ != width())
        restart();
    const QRectF area = event->rect();
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor muted = secondaryColor(palette());
    const Position from = std::min(anchor_, focus_);
    const Position to = std::max(anchor_, focus_);
    QTextCharFormat selected;
    selected.setBackground(palette().color(QPalette::Highlight));
    selected.setForeground(palette().color(QPalette::HighlightedText));
    bool moved = false;
    for (int p = 0; p < int(paragraphs_.size()); ++p) {
        Paragraph& paragraph = paragraphs_[size_t(p)];
        if (paragraph.top > area.bottom())
            break;
        if (paragraph.top + paragraph.height < area.top())
            continue;
        const QFont shown = fontOf(paragraph.role);
        const qreal indent = indentOf(paragraph.role);
        painter.setFont(shown);
        painter.setPen(paragraph.role == Role::overview && look_.secondaryOverview ? muted : text);
        qreal within = 0;
        for (Piece& piece : paragraph.pieces) {
            // Summed here instead of read from piece.top, since pieces laid out in this loop can
            // differ from their estimates. For the same reason pieces above the area are laid out
            // too when their paragraph reaches into it.
            const qreal top = paragraph.top + within;
            if (top > area.bottom())
                break;
            if (!piece.laid) {
                layOut(paragraph, piece);
                moved = true;
            }
            piece.top = within;
            within += piece.height;
            if (top + piece.height < area.top())
                continue;
            QList<QTextLayout::FormatRange> formats;
            if (from != to && p >= from.paragraph && p <= to.paragraph) {
                const int start = p == from.paragraph ? from.offset : 0;
                const int end = p == to.paragraph ? to.offset : int(paragraph.text.size());
                // The selection cut to this piece and counted from its start: 3900 to 4100 over
                // pieces starting at 0 and 4000 gives {3900, 100} in the first and {0, 100} in the
                // second.
                const int a = std::max(start, piece.start) - piece.start;
                const int b = std::min(end, piece.start + piece.length) - piece.start;
                if (b > a)
                    formats.append({a, b - a, selected});
            }
            piece.layout->draw(&painter, QPointF(indent, top), formats,
                               area.translated(-indent, 0));
            if (paragraph.role == Role::point && &piece == &paragraph.pieces.front() &&
                piece.layout->lineCount() > 0) {
                // The bullet sits on the first line's baseline, in that line's height.
                const QTextLine first = piece.layout->lineAt(0);
                painter.save();
                painter.setFont(font());
                painter.setPen(muted);
                painter.drawText(QPointF(0, top + first.y() + first.ascent()), bullet);
                painter.restore();
            }
        }
    }
    if (moved && place()) {
        // Pieces laid out for this paint changed the height: the layout follows, and what
        // moved below is drawn again.
        updateGeometry();
        update();
    }
}

// Takes the last paragraph and piece that start at or above the point, so the space under a
// paragraph belongs to it: with tops 0, 40 and 88, a y of 50 or 80 gives the second. Above the
// first paragraph the answer is its start; below the last line it is a place in that line.
SummaryReportView::Position SummaryReportView::positionAt(const QPointF& point) {
    if (paragraphs_.empty())
        return {};
    int p = 0;
    while (p + 1 < int(paragraphs_.size()) && paragraphs_[size_t(p) + 1].top <= point.y())
        ++p;
    Paragraph& paragraph = paragraphs_[size_t(p)];
    if (point.y() < paragraph.top)
        return {p, 0};
    size_t index = 0;
    while (index + 1 < paragraph.pieces.size() &&
           paragraph.top + paragraph.pieces[index + 1].top <= point.y())
        ++index;
    Piece& piece = paragraph.pieces[index];
    if (!piece.laid) {
        // Laying out this piece moves only what follows it, so its own top still holds after
        // place().
        layOut(paragraph, piece);
        if (place())
            updateGeometry();
    }
    const qreal y = point.y() - paragraph.top - piece.top;
    const qreal x = point.x() - indentOf(paragraph.role);
    for (int i = 0; i < piece.layout->lineCount(); ++i) {
        const QTextLine line = piece.layout->lineAt(i);
        if (y < line.y() + line.height() || i == piece.layout->lineCount() - 1)
            return {p, piece.start + line.xToCursor(x)};
    }
    return {p, piece.start};
}

void SummaryReportView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    focus_ = positionAt(event->position());
    // With Shift the anchor stays, so the selection stretches from there to the click.
    if (!(event->modifiers() & Qt::ShiftModifier))
        anchor_ = focus_;
    update();
}

void SummaryReportView::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no button of its own; buttons() tells which are held. The anchor stays
    // where the press put it.
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    focus_ = positionAt(event->position());
    update();
}

void SummaryReportView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click selects the paragraph under the pointer.
    const Position at = positionAt(event->position());
    anchor_ = {at.paragraph, 0};
    focus_ = {at.paragraph,
              int(paragraphs_.empty() ? 0 : paragraphs_[size_t(at.paragraph)].text.size())};
    update();
}

// Keys arrive once a click has given the view focus. Those not handled here go to QWidget, which
// ignores them so that the parent can use them.
void SummaryReportView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy))
        copySelection();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else
        QWidget::keyPressEvent(event);
}

void SummaryReportView::contextMenuEvent(QContextMenuEvent* event) {
    // Not a nested event loop: the report can go while the menu is open (a sign-out).
    auto* menu = new QMenu(this);
    // The menu deletes itself on closing and, as a child, goes with the view if that is destroyed
    // first, so its actions don't outlive the view they call.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(L("拷贝"));
    copy->setEnabled(anchor_ != focus_);
    connect(copy, &QAction::triggered, this, &SummaryReportView::copySelection);
    connect(menu->addAction(L("全选")), &QAction::triggered, this, &SummaryReportView::selectAll);
    menu->popup(event->globalPos());
}

// An empty selection leaves the clipboard as it is.
void SummaryReportView::copySelection() const {
    const QString chosen = selectedText();
    if (!chosen.isEmpty())
        Clipboard::current()->setText(chosen);
}

} // namespace parvane
