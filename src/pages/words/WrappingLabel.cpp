#include "pages/words/WrappingLabel.h"

#include <QEvent>

namespace parvane {

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const {
    if (text() != measured_) {
        heights_.fill(Height());
        measured_ = text();
    }
    for (const Height& known : heights_)
        if (known.width == width)
            return known.height;
    Height& slot = heights_[size_t(next_)];
    next_ = (next_ + 1) % qsizetype(heights_.size());
    slot = {width, QLabel::heightForWidth(width)};
    return slot.height;
}

void WrappingLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        heights_.fill(Height());
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

} // namespace parvane
