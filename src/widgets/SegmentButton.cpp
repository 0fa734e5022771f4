#include "widgets/SegmentButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace parvane {

SegmentButton::SegmentButton(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    setAutoDefault(false);
}

SegmentButton::SegmentButton(const QString& text, QWidget* parent) : SegmentButton(parent) {
    setText(text);
}

void SegmentButton::paintSelectedFace(QPainter& painter, const QWidget& widget) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (!widget.isEnabled())
        painter.setOpacity(0.45);
    painter.setBrush(widget.palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    painter.restore();
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!isChecked()) {
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    // The bevel as the style draws an unchecked button, the highlight over it, then the label
    // in the highlight's text colour. Only the option leaves the checked state out: a paint
    // never changes the button's state.
    option.state &= ~QStyle::State_On;
    if (!isDown())
        option.state |= QStyle::State_Raised;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    paintSelectedFace(painter, *this);
    option.palette.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        focus.backgroundColor = palette().color(QPalette::Highlight);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace parvane
