#pragma once

#include "workspace/DisplayOptions.h"
#include "workspace/PreferencePage.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>

namespace parvane {

/// The pages of the main window, in sidebar order. Window state, never stored. The raw value
/// is the catalog key of the page's title, shown through LL.
enum class Page { live, history, summaries, timetable, words, settings };
constexpr std::array<Page, 6> allPages = {Page::live,      Page::history, Page::summaries,
                                          Page::timetable, Page::words,   Page::settings};
/// "实时翻译", "历史日历", "摘要", "课程表", "查单词", "设置".
QString rawValue(Page page);
std::optional<Page> pageFromRaw(const QString& raw);
/// The page's symbol name ("waveform", "calendar", …), drawn by symbolIcon.
QString icon(Page page);

/// The choice's sRGB colour for a light (`dark` false) or dark appearance.
QColor color(AccentChoice choice, bool dark);

} // namespace parvane
