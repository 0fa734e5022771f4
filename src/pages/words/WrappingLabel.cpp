#include "pages/words/WrappingLabel.h"

#include <QEvent>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

// Qt's integer square root, the one its document adjustment uses.
Q_CORE_EXPORT unsigned int qt_int_sqrt(unsigned int n);

namespace parvane {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

WrappingLabel::~WrappingLabel() = default;

WrappingLabel::Shape WrappingLabel::shape() const {
    return {
        text(),
        font(),
        margin(),
        indent(),
        frameWidth(),
        minimumWidth(),
        contentsMargins(),
        alignment(),
        bool(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard))};
}

void WrappingLabel::follow() const {
    Shape now = shape();
    if (!forgotten_ && now == measured_)
        return;
    measured_ = std::move(now);
    forgotten_ = false;
    natural_.reset();
    sizes_.fill({-1, QSizeF()});
    heights_.fill(Height());
    hint_.reset();
    least_.reset();
}

bool WrappingLabel::measuresItself() const {
    // Qt lays a selectable plain text out as a document; others it measures with font metrics,
    // which stay Qt's own.
    return measured_.selectable && wordWrap() && textFormat() == Qt::PlainText &&
           !measured_.text.isEmpty();
}

QSizeF WrappingLabel::breakLines(qreal width) const {
    qreal height = 0;
    qreal widest = 0;
    // A plain text document holds one block per line of the text.
    for (const QString& paragraph : measured_.text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, measured_.font);
        QTextOption option(measured_.alignment);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setLeadingIncluded(true);
            height += line.height();
            widest = std::max(widest, line.naturalTextWidth());
        }
        layout.endLayout();
    }
    return {widest, height};
}

QSizeF WrappingLabel::textSize(qreal width) const {
    // Wider than its longest line, the text breaks as it does unbounded: most texts of an entry
    // fit on one line at every width a layout asks about but the least.
    if (!natural_)
        natural_ = breakLines(QWIDGETSIZE_MAX);
    if (width > natural_->width())
        return *natural_;
    for (const auto& [known, size] : sizes_)
        if (known == width)
            return size;
    auto& slot = sizes_[size_t(nextSize_)];
    nextSize_ = (nextSize_ + 1) % qsizetype(sizes_.size());
    slot = {width, breakLines(width)};
    return slot.second;
}

QSizeF WrappingLabel::documentSize(qreal width) const {
    const QSizeF natural = textSize(width);
    return {std::max(width, natural.width()), natural.height()};
}

QSize WrappingLabel::sizeForWidth(int width) const {
    if (measured_.minimumWidth > 0)
        width = std::max(width, measured_.minimumWidth);
    const QMargins& contents = measured_.contents;
    int horizontal = 2 * measured_.margin;
    int vertical = horizontal;
    const QFontMetrics metrics(measured_.font);
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), measured_.alignment);
    int indentation = measured_.indent;
    if (indentation < 0 && measured_.frame)
        indentation = metrics.horizontalAdvance(QLatin1Char('x')) - measured_.margin * 2;
    if (indentation > 0) {
        if (align & (Qt::AlignLeft | Qt::AlignRight))
            horizontal += indentation;
        if (align & (Qt::AlignTop | Qt::AlignBottom))
            vertical += indentation;
    }

    QSizeF size;
    if (width >= 0) {
        size = documentSize(std::max(width - horizontal - contents.left() - contents.right(), 0));
    } else {
        // The width a document settles on when asked to adjust its size: at most 80 'x' wide,
        // narrower while that keeps the text a pleasing shape, then as wide as its lines.
        const int widest = metrics.horizontalAdvance(QLatin1Char('x')) * 80;
        int tried = widest;
        qreal chosen = widest;
        size = documentSize(widest);
        if (size.width() != 0) {
            tried = int(qt_int_sqrt(uint(5 * size.height() * size.width() / 3)));
            chosen = std::min(tried, widest);
            size = documentSize(chosen);
            if (tried * 3 < 5 * size.height()) {
                tried = int(qt_int_sqrt(uint(2 * size.height() * size.width())));
                chosen = std::min(tried, widest);
            }
        }
        // As wide as its longest line at the width chosen.
        size = documentSize(textSize(chosen).width());
    }
    const QSize text(int(std::ceil(size.width())), int(std::ceil(size.height())));
    return (text + QSize(horizontal + contents.left() + contents.right(),
                         vertical + contents.top() + contents.bottom()))
        .expandedTo(minimumSize());
}

int WrappingLabel::heightForWidth(int width) const {
    follow();
    for (const Height& known : heights_)
        if (known.width == width)
            return known.height;
    Height& slot = heights_[size_t(next_)];
    next_ = (next_ + 1) % qsizetype(heights_.size());
    slot = {width, measuresItself() ? sizeForWidth(width).height() : QLabel::heightForWidth(width)};
    return slot.height;
}

QSize WrappingLabel::sizeHint() const {
    follow();
    if (!measuresItself())
        return QLabel::sizeHint();
    if (!hint_)
        minimumSizeHint();
    return *hint_;
}

QSize WrappingLabel::minimumSizeHint() const {
    ensurePolished();
    follow();
    if (!measuresItself())
        return QLabel::minimumSizeHint();
    if (!least_) {
        hint_ = sizeForWidth(-1);
        // One line high (no higher than the size), as wide as the longest word.
        QSize least(sizeForWidth(0).width(), sizeForWidth(QWIDGETSIZE_MAX).height());
        least.setHeight(std::min(least.height(), hint_->height()));
        least_ = least;
    }
    return *least_;
}

void WrappingLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        forgotten_ = true;
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace parvane
