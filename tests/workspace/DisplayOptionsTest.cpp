/*
 * Checks the conversion between the display options and the strings they are stored as, and then
 * how Preferences::read() treats stored values. The raw strings are Chinese labels and are matched
 * exactly. A missing, unknown or wrongly typed value gives the option's default.
 */
#include "workspace/DisplayOptions.h"

#include "workspace/AccountWorkspace.h"
#include "workspace/Preferences.h"

#include <gtest/gtest.h>

namespace parvane {
namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

TEST(DisplayOptions, RawValuesAreTheChineseLabels) {
    // The English name of an enumerator is not a raw value.
    EXPECT_EQ(captionThemeFromRaw(u("dark")), std::nullopt);
    EXPECT_EQ(captionThemeFromRaw(u("深色")), CaptionTheme::dark);
    EXPECT_EQ(transcriptLayoutFromRaw(u("全文")), TranscriptLayout::full);
    EXPECT_EQ(transcriptLanguageFromRaw(u("原文")), TranscriptLanguage::original);
    EXPECT_EQ(captionTypefaceFromRaw(u("宋体")), CaptionTypeface::song);
    EXPECT_EQ(translationModeFromRaw(u("实时字幕")), TranslationMode::desktop);
    // The trailing space is enough to fail; nothing is trimmed.
    EXPECT_EQ(captionTypefaceFromRaw(u("宋体 ")), std::nullopt);
    for (CaptionTheme theme : allCaptionThemes)
        EXPECT_EQ(captionThemeFromRaw(rawValue(theme)), theme);
    // The automatic theme fixes no colour scheme, so there is none to return.
    EXPECT_EQ(scheme(CaptionTheme::automatic), std::nullopt);
    EXPECT_EQ(scheme(CaptionTheme::dark), ColorScheme::dark);
    EXPECT_EQ(icon(TranslationMode::focus), u("text.alignleft"));
}

TEST(DisplayOptions, StoredValuesFallBackToDefaults) {
    Defaults store = AccountWorkspace::defaults();
    // Clears the keys so that the reads below meet absent values, whatever the store held before.
    for (const char* key :
         {"transcriptLayout", "transcriptLanguage", "captionTheme", "captionTypeface"})
        store.remove(QString::fromLatin1(key));
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLayout), TranscriptLayout::bubbles);
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLanguage),
              TranscriptLanguage::translated);
    EXPECT_EQ(Preferences::read(store, Preferences::captionTheme), CaptionTheme::automatic);
    EXPECT_EQ(Preferences::read(store, Preferences::captionTypeface), CaptionTypeface::system);

    // One valid label, one enumerator name and one integer: the first is taken, the other two read
    // as the defaults, bubbles and system.
    store.setString(QStringLiteral("captionTheme"), u("浅色"));
    store.setString(QStringLiteral("transcriptLayout"), u("full"));
    store.setInteger(QStringLiteral("captionTypeface"), 2);
    EXPECT_EQ(Preferences::read(store, Preferences::captionTheme), CaptionTheme::light);
    EXPECT_EQ(Preferences::read(store, Preferences::transcriptLayout), TranscriptLayout::bubbles);
    EXPECT_EQ(Preferences::read(store, Preferences::captionTypeface), CaptionTypeface::system);
}

} // namespace
} // namespace parvane
