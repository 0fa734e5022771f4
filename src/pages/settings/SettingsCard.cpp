/*
 * Lays out a header and a column of content, and paints the rounded background behind them. The
 * colours come from the widget's palette: the background reads it at each paint, while the
 * header's pixmap and text colour are made ahead and must be made again when the palette changes.
 */
#include "pages/settings/SettingsCard.h"

#include "widgets/RoundedPanel.h"
#include "widgets/SymbolIcon.h"
#include "widgets/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace parvane {

SettingsCard::SettingsCard(const QString& title, const QString& icon, QWidget* parent)
    : QWidget(parent), title_(title), icon_(icon) {
    setObjectName(QStringLiteral("settingsCard"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 16);
    column_->setSpacing(13);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    symbol_ = new QLabel(this);
    header_ = new QLabel(title, this);
    header_->setTextFormat(Qt::PlainText);
    header_->setObjectName(QStringLiteral("settingsCardTitle"));
    TextStyle::headline(header_);
    headerRow->addWidget(symbol_, 0, Qt::AlignVCenter);
    headerRow->addWidget(header_, 1, Qt::AlignVCenter);
    column_->addLayout(headerRow);
    // The vertical policy makes the size hint the greatest height, so spare room in a pane does
    // not stretch the card beyond its content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    paintHeader();
}

void SettingsCard::add(QWidget* item) {
    item->setParent(this);
    column_->addWidget(item);
}

void SettingsCard::paintHeader() {
    const QColor accent = palette().color(QPalette::Highlight);
    symbol_->setPixmap(symbolIcon(icon_, accent, 16).pixmap(16, 16));
    // The label's own palette is copied and one colour replaced, which leaves its other colours as
    // they were.
    QPalette colours = header_->palette();
    colours.setColor(QPalette::WindowText, accent);
    header_->setPalette(colours);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 17, 17);
    painter.fillPath(shape, panelFill(palette()));
}

void SettingsCard::changeEvent(QEvent* event) {
    // The symbol is a finished pixmap and cannot follow a new accent by itself. paintHeader() sets
    // the palette of the header label, not of the card, so it does not bring the card back into
    // this branch.
    if (event->type() == QEvent::PaletteChange)
        paintHeader();
    QWidget::changeEvent(event);
}

} // namespace parvane
