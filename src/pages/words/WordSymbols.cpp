/*
 * Draws the words page's own line icons and turns buttons into links. An icon request is either
 * painted here on a transparent pixmap or passed to the shared symbol set, depending on its name.
 * Each link button gets a helper object that watches the button and its current parent, and
 * rewrites the button's style sheet when the parent's palette or the parent itself changes.
 */
#include "pages/words/WordSymbols.h"

#include "widgets/BandedPainting.h"
#include "widgets/SymbolIcon.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

namespace parvane {
namespace {

// A widget with a style sheet takes no palette from its parent, so "palette(link)" in a link's
// sheet would be the desktop's link colour whatever the window's theme (dark blue over the dark
// theme). The sheet is written with the link colour of the widget the link lies in, and again
// whenever that widget's palette changes or the link moves to another parent.
class LinkInk : public QObject {
public:
    // The button is also the QObject parent, so the helper is deleted with it and needs no other
    // owner.
    explicit LinkInk(QPushButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
        watch();
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::ParentChange) {
            watch();
            apply();
        } else if (watched == parent_ && event->type() == QEvent::PaletteChange) {
            apply();
        }
        // Only listens: returning true would swallow the event, and the button or its parent would
        // never handle the change.
        return false;
    }

private:
    // Takes the filter off the old parent before following the new one. Otherwise a former parent
    // would keep sending its events here. The button may have no parent, hence both checks.
    void watch() {
        if (parent_)
            parent_->removeEventFilter(this);
        parent_ = button_->parentWidget();
        if (parent_)
            parent_->installEventFilter(this);
    }
    void apply() {
        // A button without a parent falls back on its own palette until a ParentChange event
        // brings one.
        const QWidget* around = parent_ ? parent_ : button_;
        const QString ink = around->palette().color(QPalette::Link).name();
        const QString sheet =
            QStringLiteral("QPushButton { border: none; padding: 0px; color: %1; }").arg(ink);
        // Setting a style sheet restyles the widget even when the text is the same, so an
        // unchanged colour is skipped.
        if (button_->styleSheet() != sheet)
            button_->setStyleSheet(sheet);
    }

    QPushButton* button_;
    QWidget* parent_ = nullptr;
};

void folder(QPainter& p, double s) {
    QPainterPath path;
    path.moveTo(0.1 * s, 0.25 * s);
    path.lineTo(0.4 * s, 0.25 * s);
    path.lineTo(0.5 * s, 0.35 * s);
    path.lineTo(0.9 * s, 0.35 * s);
    path.lineTo(0.9 * s, 0.8 * s);
    path.lineTo(0.1 * s, 0.8 * s);
    path.closeSubpath();
    p.drawPath(path);
}

void plus(QPainter& p, double cx, double cy, double r) {
    p.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
    p.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
}

} // namespace

// The list and the branches below must hold the same names. One found only in the list gives an
// empty icon, and one found only in the branches goes to the shared set.
QIcon wordSymbol(const QString& name, const QColor& color, int size) {
    static const QStringList own = {"chevron.left", "chevron.right",     "magnifyingglass",
                                    "folder",       "folder.badge.plus", "plus",
                                    "bookmark"};
    if (!own.contains(name))
        return symbolIcon(name, color, size);
    // Two pixels per unit: size 16 makes a 32 by 32 pixmap, while the drawing below still uses
    // coordinates from 0 to 16.
    const qreal ratio = 2;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but never falls below 1.2: size 22 gives 2.0, size 11 would
    // give 1.0 and gets 1.2.
    QPen pen(color, std::max(1.2, size / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const double s = size;
    // In bands, like every symbol: its strokes never wait on other threads.
    paintInBands(p, QRectF(0, 0, s, s), [&] {
        if (name == QLatin1String("chevron.right")) {
            p.drawPolyline(
                QPolygonF{{0.38 * s, 0.2 * s}, {0.68 * s, 0.5 * s}, {0.38 * s, 0.8 * s}});
        } else if (name == QLatin1String("chevron.left")) {
            p.drawPolyline(
                QPolygonF{{0.62 * s, 0.2 * s}, {0.32 * s, 0.5 * s}, {0.62 * s, 0.8 * s}});
        } else if (name == QLatin1String("magnifyingglass")) {
            p.drawEllipse(QPointF(0.43 * s, 0.43 * s), 0.27 * s, 0.27 * s);
            p.drawLine(QPointF(0.63 * s, 0.63 * s), QPointF(0.85 * s, 0.85 * s));
        } else if (name == QLatin1String("folder")) {
            folder(p, s);
        } else if (name == QLatin1String("folder.badge.plus")) {
            // Shrunk towards the top left corner, the folder ends at 0.765 of the width, which
            // leaves the lower right for the plus.
            folder(p, s * 0.85);
            plus(p, 0.8 * s, 0.78 * s, 0.15 * s);
        } else if (name == QLatin1String("plus")) {
            plus(p, 0.5 * s, 0.5 * s, 0.32 * s);
        } else if (name == QLatin1String("bookmark")) {
            p.drawPolygon(QPolygonF{{0.28 * s, 0.15 * s},
                                    {0.72 * s, 0.15 * s},
                                    {0.72 * s, 0.85 * s},
                                    {0.5 * s, 0.66 * s},
                                    {0.28 * s, 0.85 * s}});
        }
    });
    return QIcon(pixmap);
}

void styleAsLink(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    new LinkInk(button);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace parvane
