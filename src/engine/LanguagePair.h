#pragma once

#include "language/LocalLanguageStore.h"

#include <QString>
#include <optional>
#include <utility>

namespace parvane {

/// The language choices of the two engines, as pure rules over the codes.
namespace LanguagePair {

/// The language part of a code: its first non-empty piece at "-" ("en" for "en-GB"); a code
/// without one is its own language part.
QString languagePart(const QString& code);

/// Whether the pair (source, target) may be swapped with the given engine.
bool canSwap(bool local, const QString& source, const QString& target,
             const LocalLanguageStore& store);

/// The pair after a swap (the pair unchanged when a side has no counterpart).
std::pair<QString, QString> swapped(bool local, const QString& source, const QString& target,
                                    const LocalLanguageStore& store);

/// The pair to restore for an engine from its stored codes (each already defaulted to the
/// current code when the engine has none stored); none when the on-device lists are empty, so
/// nothing changes.
std::optional<std::pair<QString, QString>> restored(bool local, const QString& storedSource,
                                                    const QString& storedTarget,
                                                    const LocalLanguageStore& store);

} // namespace LanguagePair

} // namespace parvane
