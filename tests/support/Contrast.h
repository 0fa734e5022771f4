#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <cmath>

namespace parvane::support {

// The relative luminance of an sRGB colour, as the Web Content Accessibility Guidelines define
// it (its opacity is not counted: pass colours as they are seen).
inline double relativeLuminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
inline double contrastRatio(const QColor& a, const QColor& b) {
    const double x = relativeLuminance(a), y = relativeLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The colour most of `area` of a picture has: the paper a text is drawn on.
inline QColor commonColour(const QImage& picture, const QRect& area) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return QColor(most);
}

// The colour of `area` that stands out most from `paper`: a text's own colour, which the
// middle of its strokes reaches.
inline QColor mostDistinct(const QImage& picture, const QRect& area, const QColor& paper) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & image.rect();
    QColor found = paper;
    double best = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor here(image.pixel(x, y));
            const double ratio = contrastRatio(here, paper);
            if (ratio > best) {
                best = ratio;
                found = here;
            }
        }
    return found;
}

} // namespace parvane::support
