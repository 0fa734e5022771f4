/*
 * Lays out a row of title, stretch and buttons, and separately makes a red label for forms. Both
 * constructors call build() first, since it creates the title label whose font they then set.
 */
#include "widgets/HeaderBar.h"

#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace parvane {

HeaderBar::HeaderBar(int titlePixels, QWidget* parent) : QWidget(parent) {
    build();
    // Starting from the label's own font keeps its family; only size and weight change.
    QFont large = title_->font();
    large.setPixelSize(titlePixels);
    large.setWeight(QFont::DemiBold);
    title_->setFont(large);
}

HeaderBar::HeaderBar(const QFont& titleFont, QWidget* parent) : QWidget(parent) {
    build();
    title_->setFont(titleFont);
}

void HeaderBar::build() {
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(16);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    layout_->addWidget(title_, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so whatever is added after it is pushed to the right.
    layout_->addStretch(1);
}

QPushButton* HeaderBar::addButton(const QString& objectName) {
    auto* button = new QPushButton(this);
    if (!objectName.isEmpty())
        button->setObjectName(objectName);
    layout_->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

QLabel* formFailureLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TextStyle::callout(label);
    // A copy of the label's palette keeps its other colours.
    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, QColor(0xd7, 0x3a, 0x2f));
    label->setPalette(red);
    return label;
}

} // namespace parvane
