#pragma once

#include <QString>
#include <array>
#include <optional>

namespace parvane {

/// The panes of the settings page, in their order. Window state, never stored. The raw value
/// is the catalog key of the pane's title, shown through LL.
enum class PreferencePage {
    appearance,
    captions,
    keywords,
    speech,
    assistant,
    storage,
    language,
    engine,
    account,
    feedback,
    updates
};
constexpr std::array<PreferencePage, 11> allPreferencePages = {
    PreferencePage::appearance, PreferencePage::captions,  PreferencePage::keywords,
    PreferencePage::speech,     PreferencePage::assistant, PreferencePage::storage,
    PreferencePage::language,   PreferencePage::engine,    PreferencePage::account,
    PreferencePage::feedback,   PreferencePage::updates};
/// "外观设置", "字幕设置", "关键词设置", "朗读设置", "AI 摘要", "历史保存", "语言设置",
/// "同传引擎", "账号设置", "用户反馈", "软件更新".
QString rawValue(PreferencePage page);
std::optional<PreferencePage> preferencePageFromRaw(const QString& raw);
/// The pane's symbol name ("paintpalette", "captions.bubble", …), drawn by symbolIcon.
QString icon(PreferencePage page);

} // namespace parvane
