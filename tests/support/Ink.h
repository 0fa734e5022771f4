#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdlib>

namespace parvane::support {

// Whether a pixel is ink on `background`: one of its channels differs by more than `tolerance`.
inline bool isInk(QRgb pixel, const QColor& background, int tolerance = 48) {
    return std::abs(qRed(pixel) - background.red()) > tolerance ||
           std::abs(qGreen(pixel) - background.green()) > tolerance ||
           std::abs(qBlue(pixel) - background.blue()) > tolerance;
}

// The smallest rectangle of `area` (all of the picture when null) that holds every pixel of
// ink on `background`; null when there is none.
inline QRect inkBounds(const QImage& picture, const QColor& background, QRect area = {},
                       int tolerance = 48) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (isInk(line[x], background, tolerance))
                ink |= QRect(x, y, 1, 1);
    }
    return ink;
}

} // namespace parvane::support
