/*
 * Lays out one chat message as a painted bubble and keeps its colours in step with the accent and
 * the palette. The constructor builds the widgets once and places the bubble by sender; later
 * calls only replace text, label or accent. applyLook derives the bubble's fill and the icon from
 * the current colours, so whatever changes a colour has to run it again.
 */
#include "ai/views/MessageRow.h"

#include "widgets/SecondaryText.h"
#include "widgets/StyledTextView.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace parvane {
namespace {

/// The bubble: a rounded rectangle of radius 12 in the given fill.
class Bubble : public QWidget {
public:
    explicit Bubble(QWidget* parent) : QWidget(parent) {}
    // Written by applyLook, which also asks for the repaint; setting it alone does not redraw the
    // bubble.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

MessageRow::MessageRow(const QString& label, bool fromUser, QWidget* parent)
    : QWidget(parent), fromUser_(fromUser), accent_(palette().color(QPalette::Highlight)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* bubble = new Bubble(this);
    bubble_ = bubble;
    bubble->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(7);
    auto* head = new QHBoxLayout;
    head->setSpacing(4);
    icon_ = new QLabel(bubble);
    label_ = new QLabel(label, bubble);
    label_->setTextFormat(Qt::PlainText);
    TextStyle::caption(label_, false);
    // Read back after the caption style is applied, so the heavier weight is added to that font
    // instead of replacing it.
    QFont font = label_->font();
    font.setWeight(QFont::DemiBold);
    label_->setFont(font);
    useSecondaryText(label_);
    head->addWidget(icon_);
    head->addWidget(label_);
    head->addStretch(1);
    column->addLayout(head);
    text_ = new StyledTextView(bubble);
    column->addWidget(text_);
    if (fromUser_) {
        // The fixed 44 keeps a user bubble off the left edge, and the rest is shared 100 to 1. In
        // a row 549 wide, 505 remain: about 500 for the bubble and 5 for the stretch.
        row->addSpacing(44);
        row->addStretch(1);
        row->addWidget(bubble, 100);
    } else {
        row->addWidget(bubble, 100);
        row->addStretch(1);
        row->addSpacing(32);
    }
    applyLook();
}

void MessageRow::setText(const StyledText& text) {
    text_->setStyledText(text);
}

void MessageRow::setLabel(const QString& label) {
    label_->setText(label);
}

void MessageRow::setAccent(const QColor& accent) {
    accent_ = accent;
    applyLook();
}

void MessageRow::applyLook() {
    // The cast holds because the constructor stores nothing but a Bubble in bubble_.
    auto* bubble = static_cast<Bubble*>(bubble_);
    QColor fill = fromUser_ ? accent_ : palette().color(QPalette::WindowText);
    // Low opacity lets the background through, so the same two values work on light and dark
    // palettes.
    fill.setAlphaF(fromUser_ ? 0.14 : 0.06);
    bubble->fill = fill;
    bubble->update();
    const QColor secondary = secondaryColor(palette());
    icon_->setPixmap(
        symbolIcon(fromUser_ ? QStringLiteral("person.circle") : QStringLiteral("sparkle"),
                   secondary, 12)
            .pixmap(12, 12));
}

void MessageRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is a pixmap drawn in a fixed colour and the fill is a stored colour, so neither
    // follows a palette change by itself.
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace parvane
