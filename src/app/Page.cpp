/*
 * Maps pages to their raw values and symbol names, raw values back to pages, and accent choices to
 * colours. The way back searches with rawValue() itself, so there is no second table to keep in
 * step. The switches have no default: a new enumerator needs its own case, or it falls through to
 * the empty result at the end.
 */
#include "app/Page.h"

#include "workspace/InterfaceText.h"

namespace parvane {
namespace {

// Returns the first value whose raw text equals raw exactly. For "摘要" it passes over live and
// history and stops at the third entry, summaries; a text that matches none gives nullopt, not a
// default page.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<Enum, N>& all, const QString& raw) {
    for (Enum value : all)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

} // namespace

// Returns the untranslated key, so the result stays the same in each interface language and can be
// compared by pageFromRaw().
QString rawValue(Page page) {
    switch (page) {
    case Page::live:
        return QString::fromUtf8(LK("实时翻译"));
    case Page::history:
        return QString::fromUtf8(LK("历史日历"));
    case Page::summaries:
        return QString::fromUtf8(LK("摘要"));
    case Page::timetable:
        return QString::fromUtf8(LK("课程表"));
    case Page::words:
        return QString::fromUtf8(LK("查单词"));
    case Page::settings:
        return QString::fromUtf8(LK("设置"));
    }
    return {};
}

std::optional<Page> pageFromRaw(const QString& raw) {
    return fromRaw(allPages, raw);
}

QString icon(Page page) {
    switch (page) {
    case Page::live:
        return QStringLiteral("waveform");
    case Page::history:
        return QStringLiteral("calendar");
    case Page::summaries:
        return QStringLiteral("list.bullet.rectangle");
    case Page::timetable:
        return QStringLiteral("tablecells");
    case Page::words:
        return QStringLiteral("character.book.closed");
    case Page::settings:
        return QStringLiteral("gearshape");
    }
    return {};
}

QColor color(AccentChoice choice, bool dark) {
    struct Pair {
        double light[3];
        double dark[3];
    };
    auto pick = [dark](const Pair& pair) {
        const double* rgb = dark ? pair.dark : pair.light;
        // Components are fractions from 0 to 1. Blue in the dark appearance is 0.53, 0.71, 1.00,
        // about 135, 181, 255 in eight-bit terms.
        return QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]));
    };
    switch (choice) {
    case AccentChoice::mono:
        return pick({{0.14, 0.14, 0.14}, {0.82, 0.82, 0.82}});
    case AccentChoice::green:
        return pick({{0.10, 0.44, 0.34}, {0.38, 0.75, 0.61}});
    case AccentChoice::blue:
        return pick({{0.20, 0.37, 0.72}, {0.53, 0.71, 1.00}});
    case AccentChoice::violet:
        return pick({{0.45, 0.27, 0.67}, {0.73, 0.59, 0.96}});
    case AccentChoice::amber:
        return pick({{0.57, 0.33, 0.12}, {0.96, 0.70, 0.40}});
    case AccentChoice::rose:
        return pick({{0.64, 0.24, 0.38}, {0.96, 0.58, 0.67}});
    }
    // A default QColor is invalid, which a caller can tell from black with isValid().
    return {};
}

} // namespace parvane
