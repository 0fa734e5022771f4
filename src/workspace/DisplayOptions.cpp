/*
 * Converts the display choices to their stored texts and back, and gives some of them a shown
 * label, a face name, a symbol name or a colour scheme. Each rawValue() overload is the single
 * source of its enum's texts: the reverse functions hand the enum's list of cases to fromRaw(),
 * which compares against rawValue() instead of keeping a second table. The functions hold no state
 * and depend only on their arguments, except label(), whose result follows the interface language
 * through L().
 */
#include "workspace/DisplayOptions.h"

#include "workspace/InterfaceText.h"

namespace parvane {
namespace {

// Tries the cases in list order and takes the first whose raw value equals the text exactly. With
// "深色" and the caption themes it passes "跟随系统" and "浅色" and returns dark. A case left out of its
// list could be written to a store but would not be read back.
template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<Enum, N>& cases, const QString& raw) {
    for (Enum value : cases)
        if (rawValue(value) == raw)
            return value;
    // An empty text ends here too, as no case has an empty raw value.
    return std::nullopt;
}

} // namespace

QString rawValue(TranscriptLayout layout) {
    // Changing one of these texts orphans the values already stored under the old one, which then
    // match no case.
    switch (layout) {
    case TranscriptLayout::bubbles:
        return QString::fromUtf8(LK("气泡"));
    case TranscriptLayout::full:
        return QString::fromUtf8(LK("全文"));
    }
    // The switch has no default label, so a compiler can warn about an enumerator without a case;
    // only a value outside the enum gets here.
    return {};
}

std::optional<TranscriptLayout> transcriptLayoutFromRaw(const QString& raw) {
    return fromRaw(allTranscriptLayouts, raw);
}

QString rawValue(TranscriptLanguage language) {
    switch (language) {
    case TranscriptLanguage::translated:
        return QString::fromUtf8(LK("译文"));
    case TranscriptLanguage::original:
        return QString::fromUtf8(LK("原文"));
    }
    return {};
}

std::optional<TranscriptLanguage> transcriptLanguageFromRaw(const QString& raw) {
    return fromRaw(allTranscriptLanguages, raw);
}

QString rawValue(CaptionTheme theme) {
    switch (theme) {
    case CaptionTheme::automatic:
        return QString::fromUtf8(LK("跟随系统"));
    case CaptionTheme::light:
        return QString::fromUtf8(LK("浅色"));
    case CaptionTheme::dark:
        return QString::fromUtf8(LK("深色"));
    }
    return {};
}

std::optional<CaptionTheme> captionThemeFromRaw(const QString& raw) {
    return fromRaw(allCaptionThemes, raw);
}

std::optional<ColorScheme> scheme(CaptionTheme theme) {
    switch (theme) {
    case CaptionTheme::automatic:
        return std::nullopt;
    case CaptionTheme::light:
        return ColorScheme::light;
    case CaptionTheme::dark:
        return ColorScheme::dark;
    }
    return std::nullopt;
}

QString rawValue(CaptionTypeface typeface) {
    switch (typeface) {
    case CaptionTypeface::system:
        return QString::fromUtf8(LK("系统字体"));
    case CaptionTypeface::pingFang:
        return QString::fromUtf8(LK("苹方"));
    case CaptionTypeface::song:
        return QString::fromUtf8(LK("宋体"));
    }
    return {};
}

std::optional<CaptionTypeface> captionTypefaceFromRaw(const QString& raw) {
    return fromRaw(allCaptionTypefaces, raw);
}

QString label(CaptionTypeface typeface) {
    switch (typeface) {
    // Unlike the raw values these pass through L(), so the shown text can change with the language
    // while the stored one stays the same.
    case CaptionTypeface::system:
        return L("系统字体");
    case CaptionTypeface::pingFang:
        return L("黑体（Noto Sans CJK）");
    case CaptionTypeface::song:
        return L("宋体（Noto Serif CJK）");
    }
    return {};
}

QString faceName(CaptionTypeface typeface, bool semibold) {
    switch (typeface) {
    case CaptionTypeface::system:
        return {};
    case CaptionTypeface::pingFang:
        return semibold ? QStringLiteral("PingFangSC-Semibold")
                        : QStringLiteral("PingFangSC-Regular");
    case CaptionTypeface::song:
        // Semibold selects the Bold face here, where the typeface above has a Semibold one.
        return semibold ? QStringLiteral("STSongti-SC-Bold")
                        : QStringLiteral("STSongti-SC-Regular");
    }
    return {};
}

QString rawValue(TranslationMode mode) {
    switch (mode) {
    case TranslationMode::paired:
        return QString::fromUtf8(LK("对照翻译"));
    case TranslationMode::desktop:
        return QString::fromUtf8(LK("实时字幕"));
    case TranslationMode::focus:
        return QString::fromUtf8(LK("专注译文"));
    }
    return {};
}

std::optional<TranslationMode> translationModeFromRaw(const QString& raw) {
    return fromRaw(allTranslationModes, raw);
}

QString icon(TranslationMode mode) {
    switch (mode) {
    case TranslationMode::paired:
        return QStringLiteral("text.bubble");
    case TranslationMode::desktop:
        return QStringLiteral("macwindow");
    case TranslationMode::focus:
        return QStringLiteral("text.alignleft");
    }
    return {};
}

QString rawValue(AccentChoice choice) {
    switch (choice) {
    case AccentChoice::mono:
        return QString::fromUtf8(LK("黑白灰"));
    case AccentChoice::green:
        return QString::fromUtf8(LK("松绿"));
    case AccentChoice::blue:
        return QString::fromUtf8(LK("靛蓝"));
    case AccentChoice::violet:
        return QString::fromUtf8(LK("葡萄紫"));
    case AccentChoice::amber:
        return QString::fromUtf8(LK("琥珀"));
    case AccentChoice::rose:
        return QString::fromUtf8(LK("玫瑰"));
    }
    return {};
}

std::optional<AccentChoice> accentChoiceFromRaw(const QString& raw) {
    return fromRaw(allAccentChoices, raw);
}

} // namespace parvane
