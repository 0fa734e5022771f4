#pragma once

#include <QString>
#include <array>
#include <optional>

namespace parvane {

/// The memory mode of the word book: show everything, or cover one language of every saved
/// word until the user uncovers it. Stored by raw value (its Chinese label, also its catalog
/// key) under "wordMask" in the account's preferences.
enum class WordMask { all, english, chinese };
constexpr std::array<WordMask, 3> allWordMasks = {WordMask::all, WordMask::english,
                                                  WordMask::chinese};
/// "全部显示", "遮挡英文", "遮挡中文".
QString rawValue(WordMask mask);
/// The case with exactly this raw value, or none.
std::optional<WordMask> wordMaskFromRaw(const QString& raw);

} // namespace parvane
