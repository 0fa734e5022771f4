/*
 * Chooses the base palette for a forced or a system colour scheme, then lays the accent over it as
 * the highlight, with a text colour picked by contrast.
 */
#include "app/WindowPalette.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <cmath>

namespace parvane {
namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(0x1f, 0x1f, 0x21), base(0x26, 0x26, 0x28), text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2d, 0x2d, 0x30));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x30, 0x30, 0x33));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::Mid, QColor(0x48, 0x48, 0x4c));
    p.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x15));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xff));
    // setColor() without a group fills the active, inactive and disabled groups alike, so the
    // greyed text must be set after the colours above or they would overwrite it.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x70, 0x70, 0x74));
    return p;
}

// The relative luminance of an sRGB colour (the accessibility guidelines' measure).
double luminance(const QColor& colour) {
    // Undoes the sRGB encoding of one channel from 0 to 1: 0.5 becomes about 0.214.
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

} // namespace

QPalette windowPalette(std::optional<ColorScheme> forced, const QColor& accent) {
    QPalette palette;
    if (!forced)
        palette = QGuiApplication::palette();
    else if (*forced == ColorScheme::dark)
        palette = darkPalette();
    else
        palette = QApplication::style()->standardPalette();
    // Set after the base is chosen, since assigning a palette replaces the highlight too.
    palette.setColor(QPalette::Highlight, accent);
    // Black stands out more than white from a colour whose luminance is above the one where
    // both have the same contrast, (1.05 × 0.05)^½ − 0.05.
    const bool light = luminance(accent) > std::sqrt(1.05 * 0.05) - 0.05;
    // The limit is about 0.179: pure red (0.2126) gets black text, pure blue (0.0722) white.
    palette.setColor(QPalette::HighlightedText, light ? QColor(Qt::black) : QColor(Qt::white));
    return palette;
}

// Judges by the window colour's HSL lightness, 0 to 255: #1f1f21 has (31 + 33) / 2 = 32 and counts
// as dark.
bool systemIsDark() {
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace parvane
