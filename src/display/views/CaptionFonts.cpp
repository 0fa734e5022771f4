/*
 * Chooses caption fonts and converts their sizes. A typeface is matched against the installed
 * families, the first match is remembered, and the result is the system font at the wanted pixel
 * size and weight, with the family replaced if one was found. Line heights are measured on those
 * same fonts.
 */
#include "display/views/CaptionFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <cmath>

namespace parvane {
namespace {

// The families that stand for each named face, first found wins: the Noto faces that the
// options are named after, then other faces Linux desktops ship for the same role (a
// sans-serif and a Song-style serif Chinese face), and the original faces last.
QStringList candidates(CaptionTypeface typeface) {
    switch (typeface) {
    case CaptionTypeface::system:
        return {};
    case CaptionTypeface::pingFang:
        return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("PingFang SC")};
    case CaptionTypeface::song:
        return {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                QStringLiteral("AR PL UMing CN"), QStringLiteral("Songti SC"),
                QStringLiteral("STSong")};
    }
    return {};
}

QString installedFamily(CaptionTypeface typeface) {
    static QHash<int, QString> cache;
    if (auto it = cache.constFind(int(typeface)); it != cache.constEnd())
        return *it;
    const QStringList families = QFontDatabase::families();
    QString found;
    for (const QString& family : candidates(typeface)) {
        if (families.contains(family, Qt::CaseInsensitive)) {
            found = family;
            break;
        }
    }
    // An empty result is stored too, so a missing face costs one search; a family installed later
    // goes unnoticed while the program runs.
    cache.insert(int(typeface), found);
    return found;
}

double pointsFor(double pixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // Qt scales points back by the logical DPI, so the two cancel out: 20 pixels are 15 points at
    // 96 DPI and 10 points at 144.
    return pixels * 72.0 / (dpi > 0 ? dpi : 96.0);
}

double fullLineHeight(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent() + metrics.leading();
}

} // namespace

QFont systemFont(double size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // QFont refuses point sizes of zero or less, hence the fallback to 1 pixel.
    font.setPointSizeF(pointsFor(size > 0 ? size : 1));
    font.setWeight(weight);
    return font;
}

bool faceInstalled(CaptionTypeface typeface) {
    return !installedFamily(typeface).isEmpty();
}

QFont displayFont(CaptionTypeface typeface, double size, bool semibold) {
    const QString family = installedFamily(typeface);
    QFont font = systemFont(size, semibold ? QFont::DemiBold : QFont::Normal);
    // No family leaves the system font as it is, which is also the path for
    // CaptionTypeface::system, whose candidate list is empty.
    if (!family.isEmpty())
        font.setFamilies({family});
    return font;
}

QFont nativeFont(CaptionTypeface typeface, double size, bool semibold) {
    return displayFont(typeface, size, semibold);
}

int lineHeight(CaptionTypeface typeface, double size, bool semibold) {
    const double own = fullLineHeight(nativeFont(typeface, size, semibold));
    double pingFang = 0;
    if (faceInstalled(CaptionTypeface::pingFang))
        pingFang = fullLineHeight(nativeFont(CaptionTypeface::pingFang, size, false));
    // The small subtraction keeps floating-point noise from adding a pixel: 24.0000000001 gives
    // 24, while 24.2 gives 25.
    return int(std::ceil(std::max(own, pingFang) - 1e-9));
}

} // namespace parvane
