#pragma once

#include <QString>
#include <array>
#include <optional>

namespace parvane {

// The user's display choices. Each raw value is the choice's Simplified-Chinese label: it is
// what the preference store holds and also the catalog key shown through LL(rawValue(…)).
// A stored text that is not one of the raw values falls back to the key's default.

/// Bubbles or running text; stored under "transcriptLayout" (default bubbles).
enum class TranscriptLayout { bubbles, full };
constexpr std::array<TranscriptLayout, 2> allTranscriptLayouts = {TranscriptLayout::bubbles,
                                                                  TranscriptLayout::full};
QString rawValue(TranscriptLayout layout); ///< "气泡", "全文"
std::optional<TranscriptLayout> transcriptLayoutFromRaw(const QString& raw);

/// Which side paragraph text is built from; stored under "transcriptLanguage" (default
/// translated).
enum class TranscriptLanguage { translated, original };
constexpr std::array<TranscriptLanguage, 2> allTranscriptLanguages = {
    TranscriptLanguage::translated, TranscriptLanguage::original};
QString rawValue(TranscriptLanguage language); ///< "译文", "原文"
std::optional<TranscriptLanguage> transcriptLanguageFromRaw(const QString& raw);

/// The colour scheme a window asks for.
enum class ColorScheme { light, dark };

/// Light, dark or following the system; stored under "captionTheme" (default automatic).
enum class CaptionTheme { automatic, light, dark };
constexpr std::array<CaptionTheme, 3> allCaptionThemes = {CaptionTheme::automatic,
                                                          CaptionTheme::light, CaptionTheme::dark};
QString rawValue(CaptionTheme theme); ///< "跟随系统", "浅色", "深色"
std::optional<CaptionTheme> captionThemeFromRaw(const QString& raw);
/// The requested scheme; none for automatic (follow the system appearance).
std::optional<ColorScheme> scheme(CaptionTheme theme);

/// The face of caption text; stored under "captionTypeface" (default system). The fonts
/// themselves are made by the views (CaptionFonts).
enum class CaptionTypeface { system, pingFang, song };
constexpr std::array<CaptionTypeface, 3> allCaptionTypefaces = {
    CaptionTypeface::system, CaptionTypeface::pingFang, CaptionTypeface::song};
QString rawValue(CaptionTypeface typeface); ///< "系统字体", "苹方", "宋体"
std::optional<CaptionTypeface> captionTypefaceFromRaw(const QString& raw);
/// The option as shown, in the interface language. The stored raw values name the other
/// platform's faces; the label names the faces this system draws with ("黑体（Noto Sans CJK）",
/// "宋体（Noto Serif CJK）").
QString label(CaptionTypeface typeface);
/// The face names of the named typefaces (empty for system): regular or semibold.
QString faceName(CaptionTypeface typeface, bool semibold);

/// The main window's mode; window state, never stored.
enum class TranslationMode { paired, desktop, focus };
constexpr std::array<TranslationMode, 3> allTranslationModes = {
    TranslationMode::paired, TranslationMode::desktop, TranslationMode::focus};
QString rawValue(TranslationMode mode); ///< "对照翻译", "实时字幕", "专注译文"
std::optional<TranslationMode> translationModeFromRaw(const QString& raw);
/// The mode's symbol name ("text.bubble", "macwindow", "text.alignleft"), mapped to a theme
/// icon by the views.
QString icon(TranslationMode mode);

/// The accent colour the user picks; stored by raw value (its Chinese name, also its catalog
/// key) under "parvaneAccentChoice".
enum class AccentChoice { mono, green, blue, violet, amber, rose };
constexpr std::array<AccentChoice, 6> allAccentChoices = {AccentChoice::mono,  AccentChoice::green,
                                                          AccentChoice::blue,  AccentChoice::violet,
                                                          AccentChoice::amber, AccentChoice::rose};
/// "黑白灰", "松绿", "靛蓝", "葡萄紫", "琥珀", "玫瑰".
QString rawValue(AccentChoice choice);
std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw);

} // namespace parvane
