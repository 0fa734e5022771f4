/*
 * Shows which engine produced a caption as a small rounded label. The engine value is turned into
 * text in one place, and that text also decides whether the factory makes a tag at all. The label
 * paints its own capsule and then lets QLabel draw the words on top.
 */
#include "display/views/EngineTag.h"

#include "display/views/CaptionFonts.h"
#include "widgets/SecondaryText.h"
#include "workspace/InterfaceText.h"

#include <QPainter>

namespace parvane {

QString engineTagText(const QString& engine) {
    if (engine == QLatin1String("professional"))
        return L("专业同传");
    if (engine == QLatin1String("local"))
        return L("本地同传");
    return {};
}

EngineTag::EngineTag(const QString& engine, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setFont(systemFont(10, QFont::DemiBold));
    setContentsMargins(6, 2, 6, 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    useSecondaryText(this);
    setEngine(engine);
}

void EngineTag::setEngine(const QString& engine) {
    engine_ = engine;
    setText(engineTagText(engine));
    setAccessibleName(engine == QLatin1String("professional") ? L("专业同传翻译") : QString());
}

int EngineTag::tagHeight() {
    // Measured on the first call and then kept. The fixed text "Ag" replaces the translated one,
    // so the interface language does not affect the height.
    static const int height = [] {
        EngineTag probe(QStringLiteral("professional"), nullptr);
        probe.setText(QStringLiteral("Ag"));
        return probe.sizeHint().height();
    }();
    return height;
}

void EngineTag::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.10f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // Ended before the base class paints, because QLabel opens its own painter on this same
    // widget.
    painter.end();
    QLabel::paintEvent(event);
}

QWidget* engineTag(const QString& engine, QWidget* parent) {
    if (engineTagText(engine).isEmpty())
        return nullptr;
    return new EngineTag(engine, parent);
}

} // namespace parvane
