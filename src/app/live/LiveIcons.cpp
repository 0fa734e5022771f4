#include "app/live/LiveIcons.h"

#include "display/views/SymbolIcon.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace parvane {
namespace {

struct ThemeIcon {
    const char* theme;
    QStyle::StandardPixmap fallback;
};

// Symbols drawn here when the theme lacks them: simple line pictures in the text colour.
QIcon drawn(const QString& symbol, const QColor& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QPen pen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    auto at = [s](double x, double y) { return QPointF(x * s, y * s); };
    if (symbol == QLatin1String("ellipsis.circle")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.setBrush(color);
        for (double x : {0.32, 0.5, 0.68})
            p.drawEllipse(at(x, 0.5), s * 0.045, s * 0.045);
    } else if (symbol == QLatin1String("arrow.left.arrow.right")) {
        p.drawLine(at(0.12, 0.35), at(0.88, 0.35));
        p.drawLine(at(0.68, 0.18), at(0.88, 0.35));
        p.drawLine(at(0.12, 0.65), at(0.88, 0.65));
        p.drawLine(at(0.32, 0.82), at(0.12, 0.65));
    } else if (symbol == QLatin1String("arrow.triangle.2.circlepath")) {
        p.drawArc(QRectF(at(0.15, 0.15), at(0.85, 0.85)), 30 * 16, 150 * 16);
        p.drawArc(QRectF(at(0.15, 0.15), at(0.85, 0.85)), 210 * 16, 150 * 16);
        p.drawLine(at(0.8, 0.28), at(0.82, 0.42));
        p.drawLine(at(0.2, 0.72), at(0.18, 0.58));
    } else if (symbol == QLatin1String("text.bubble")) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.1, 0.15), at(0.9, 0.72)), s * 0.14, s * 0.14);
        bubble.moveTo(at(0.3, 0.72));
        bubble.lineTo(at(0.25, 0.9));
        bubble.lineTo(at(0.45, 0.72));
        p.drawPath(bubble);
        p.drawLine(at(0.28, 0.36), at(0.72, 0.36));
        p.drawLine(at(0.28, 0.52), at(0.6, 0.52));
    } else if (symbol == QLatin1String("macwindow")) {
        p.drawRoundedRect(QRectF(at(0.08, 0.16), at(0.92, 0.84)), s * 0.1, s * 0.1);
        p.drawLine(at(0.08, 0.34), at(0.92, 0.34));
    } else if (symbol == QLatin1String("text.alignleft")) {
        p.drawLine(at(0.14, 0.25), at(0.86, 0.25));
        p.drawLine(at(0.14, 0.42), at(0.6, 0.42));
        p.drawLine(at(0.14, 0.59), at(0.86, 0.59));
        p.drawLine(at(0.14, 0.76), at(0.6, 0.76));
    } else if (symbol == QLatin1String("minus.circle")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
    } else if (symbol == QLatin1String("checkmark.circle")) {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.92, 0.92)));
        p.drawLine(at(0.3, 0.52), at(0.45, 0.67));
        p.drawLine(at(0.45, 0.67), at(0.72, 0.36));
    } else if (symbol == QLatin1String("waveform")) {
        const double heights[] = {0.2, 0.45, 0.7, 0.35, 0.55, 0.25};
        for (int i = 0; i < 6; ++i) {
            const double x = 0.14 + i * 0.144;
            p.drawLine(at(x, 0.5 - heights[i] / 2), at(x, 0.5 + heights[i] / 2));
        }
    } else if (symbol == QLatin1String("mic.badge.plus") || symbol == QLatin1String("mic.fill")) {
        p.end();
        QIcon mic = symbolIcon(QStringLiteral("mic"), color, size);
        if (symbol == QLatin1String("mic.fill"))
            return mic;
        QPixmap base = mic.pixmap(size, size);
        QPainter over(&base);
        over.setRenderHint(QPainter::Antialiasing);
        over.setPen(QPen(color, std::max(1.2, s / 12), Qt::SolidLine, Qt::RoundCap));
        over.drawLine(QPointF(s * 0.72, s * 0.12), QPointF(s * 0.72, s * 0.4));
        over.drawLine(QPointF(s * 0.58, s * 0.26), QPointF(s * 0.86, s * 0.26));
        over.end();
        return QIcon(base);
    } else {
        return {};
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace

QIcon liveIcon(const QString& symbol, const QPalette& palette, int size) {
    static const QHash<QString, ThemeIcon> themed = {
        {QStringLiteral("stop.fill"), {"media-playback-stop", QStyle::SP_MediaStop}},
        {QStringLiteral("pause.fill"), {"media-playback-pause", QStyle::SP_MediaPause}},
        {QStringLiteral("play.fill"), {"media-playback-start", QStyle::SP_MediaPlay}},
        {QStringLiteral("xmark"), {"process-stop", QStyle::SP_DialogCancelButton}},
    };
    const auto found = themed.constFind(symbol);
    if (found != themed.constEnd()) {
        const QIcon theme = QIcon::fromTheme(QString::fromLatin1(found->theme));
        if (!theme.isNull())
            return theme;
        return QApplication::style()->standardIcon(found->fallback);
    }
    return drawn(symbol, palette.color(QPalette::WindowText), size);
}

} // namespace parvane
