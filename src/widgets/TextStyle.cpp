#include "widgets/TextStyle.h"

#include "widgets/SecondaryText.h"

#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace parvane::TextStyle {

namespace {
QFont scaled(const QWidget* widget, double factor) {
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}
} // namespace

void caption(QLabel* label, bool secondary, bool digits) {
    QFont font = scaled(label, 0.85);
    if (digits) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setFamilies(fixed.families());
    }
    label->setFont(font);
    // The secondary colour follows the window the label lies in: a colour taken now would be
    // that of the palette the label is made in, often the desktop's light one before the label
    // is placed in a dark window.
    if (secondary)
        useSecondaryText(label);
}

void callout(QLabel* label) {
    label->setFont(scaled(label, 0.95));
}

void headline(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
}

void small(QPushButton* button) {
    button->setFont(scaled(button, 0.9));
}

QProgressBar* spinner(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(48, 10);
    return bar;
}

} // namespace parvane::TextStyle
