#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <algorithm>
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

// The colour most of `area` of a picture has: the paper a text is drawn on. Of colours with
// the same count, the one met first reading from the top left wins, so that the answer does
// not hang on the order of a hash.
inline QColor commonColour(const QImage& picture, const QRect& area) {
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    QList<QRgb> met;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            int& count = counts[image.pixel(x, y)];
            if (count++ == 0)
                met.append(image.pixel(x, y));
        }
    QRgb most = 0;
    int best = -1;
    for (QRgb colour : met)
        if (counts.value(colour) > best) {
            best = counts.value(colour);
            most = colour;
        }
    return QColor(most);
}

// The face of a control drawn in `area`: the paper of each of its rows, the middle one by
// lightness. A style shades a raised face from top to bottom, a shade a row, so that no one
// colour covers most of the face and the label's ink can outnumber each shade; on one row the
// shade still covers more than the label does.
inline QColor faceColour(const QImage& picture, const QRect& area) {
    const QRect inside = area & picture.rect();
    QList<QColor> rows;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        rows.append(commonColour(picture, QRect(inside.left(), y, inside.width(), 1)));
    if (rows.isEmpty())
        return commonColour(picture, area);
    std::sort(rows.begin(), rows.end(), [](const QColor& a, const QColor& b) {
        return relativeLuminance(a) < relativeLuminance(b);
    });
    return rows.at(rows.size() / 2);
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
