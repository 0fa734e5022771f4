#include "display/views/CaptionLabel.h"

#include "display/TranscriptLanguageRules.h"
#include "language/InterfaceText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace parvane {
namespace {

QTextOption optionFor(bool rtl, bool singleLine) {
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(rtl ? (Qt::AlignRight | Qt::AlignAbsolute) : (Qt::AlignLeft | Qt::AlignAbsolute));
    option.setWrapMode(singleLine ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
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
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}

} // namespace

CaptionLabel::CaptionLabel(QWidget* parent) : QWidget(parent) {
    font_ = font();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    relayout();
}

void CaptionLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    rtl_ = TranscriptLanguageRules::isRTL(text_);
    anchor_ = cursor_ = -1;
    setAccessibleName(text_);
    laidOutWidth_ = -1;
    updateGeometry();
    update();
}

void CaptionLabel::setCaptionFont(const QFont& font) {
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

QString CaptionLabel::selectedText() const {
    if (anchor_ < 0 || cursor_ < 0 || anchor_ == cursor_)
        return {};
    const int from = std::min(anchor_, cursor_) + shownOffset_;
    const int to = std::max(anchor_, cursor_) + shownOffset_;
    return text_.mid(from, to - from);
}

int CaptionLabel::heightFor(const QString& text, const QFont& font, int width, double extraSpacing,
                            bool singleLine) {
    if (singleLine)
        return int(std::ceil(QFontMetricsF(font).height()));
    QTextLayout layout(displayable(text), font);
    layout.setCacheEnabled(false);
    layout.setTextOption(optionFor(TranscriptLanguageRules::isRTL(text), false));
    return int(std::ceil(layOut(layout, width, extraSpacing)));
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
    return heightFor(text_, font_, width, extraSpacing_, singleLine_);
}

QSize CaptionLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const int width = int(std::ceil(metrics.horizontalAdvance(displayable(text_)))) + 1;
    return QSize(std::min(width, 640), singleLine_ ? int(std::ceil(metrics.height()))
                                                   : heightForWidth(std::min(width, 640)));
}

QSize CaptionLabel::minimumSizeHint() const {
    return QSize(0, int(std::ceil(QFontMetricsF(font_).height())));
}

void CaptionLabel::relayout() {
    const int width = std::max(1, this->width());
    shownOffset_ = 0;
    shown_ = displayable(text_);
    if (singleLine_) {
        const QFontMetricsF metrics(font_);
        if (metrics.horizontalAdvance(shown_) > width) {
            // Cut at the head, keeping the newest words in view.
            const QString ellipsis = QStringLiteral("…");
            const double room = width - metrics.horizontalAdvance(ellipsis);
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, shown_);
            graphemes.toEnd();
            qsizetype start = shown_.size();
            while (start > 0) {
                const qsizetype previous = graphemes.toPreviousBoundary();
                if (previous < 0 || metrics.horizontalAdvance(shown_.mid(previous)) > room)
                    break;
                start = previous;
            }
            shownOffset_ = int(start) - 1;
            shown_ = ellipsis + shown_.mid(start);
        }
    }
    layout_.setText(shown_);
    layout_.setFont(font_);
    layout_.setTextOption(optionFor(rtl_, singleLine_));
    layOut(layout_, width, extraSpacing_);
    laidOutWidth_ = width;
}

QColor CaptionLabel::textColor() const {
    return color_.isValid() ? color_ : palette().color(QPalette::WindowText);
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    if (laidOutWidth_ != std::max(1, width()))
        relayout();
    QPainter painter(this);
    painter.setPen(textColor());
    QList<KeywordRange> shifted;
    for (const KeywordRange& range : std::as_const(highlights_)) {
        const int start = std::max(range.start - shownOffset_, shownOffset_ > 0 ? 1 : 0);
        const int end = range.start + range.length - shownOffset_;
        if (end > start)
            shifted.append({start, end - start});
    }
    QList<QTextLayout::FormatRange> formats = highlightFormats(shifted, textColor());
    if (anchor_ >= 0 && cursor_ >= 0 && anchor_ != cursor_) {
        QTextLayout::FormatRange selection;
        selection.start = std::min(anchor_, cursor_);
        selection.length = std::abs(anchor_ - cursor_);
        selection.format.setBackground(palette().brush(QPalette::Highlight));
        selection.format.setForeground(palette().brush(QPalette::HighlightedText));
        formats.append(selection);
    }
    double y = 0;
    if (singleLine_ && layout_.lineCount() > 0)
        y = std::max(0.0, (height() - layout_.lineAt(0).height()) / 2);
    layout_.draw(&painter, QPointF(0, y), formats);
}

void CaptionLabel::resizeEvent(QResizeEvent*) { laidOutWidth_ = -1; }

int CaptionLabel::positionAt(const QPointF& point) const {
    for (int i = 0; i < layout_.lineCount(); ++i) {
        const QTextLine line = layout_.lineAt(i);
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
    if (laidOutWidth_ != std::max(1, width()))
        relayout();
    anchor_ = cursor_ = positionAt(event->position());
    update();
}

void CaptionLabel::mouseMoveEvent(QMouseEvent* event) {
    if (!selectable_ || anchor_ < 0 || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    cursor_ = positionAt(event->position());
    update();
}

void CaptionLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!selectable_) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    anchor_ = 0;
    cursor_ = int(shown_.size());
    update();
}

void CaptionLabel::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll) && selectable_) {
        anchor_ = 0;
        cursor_ = int(shown_.size());
        update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptionLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (!selectable_ || text_.isEmpty()) {
        QWidget::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    const QString selected = selectedText();
    QAction* copy = menu.addAction(L("拷贝"));
    QAction* all = menu.addAction(L("全选"));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        QApplication::clipboard()->setText(selected.isEmpty() ? text_ : selected);
    else if (chosen == all) {
        anchor_ = 0;
        cursor_ = int(shown_.size());
        update();
    }
}

void CaptionLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace parvane
