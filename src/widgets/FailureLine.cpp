/*
 * Builds a hidden red label, then shows or hides it by whether its text is empty.
 */
#include "widgets/FailureLine.h"

#include <QLabel>

namespace parvane {

QLabel* failureLine(QWidget* parent, bool small) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // A font sized in pixels reports a point size of -1, which cannot be scaled, so it keeps its
    // size.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * (small ? 0.85 : 0.95));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xD7, 0x26, 0x1E));
    label->setPalette(palette);
    label->setVisible(false);
    return label;
}

void setFailure(QLabel* line, const QString& text) {
    line->setText(text);
    line->setVisible(!text.isEmpty());
}

} // namespace parvane
