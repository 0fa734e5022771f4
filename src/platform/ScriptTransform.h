#pragma once

#include <QString>
#include <optional>

namespace parvane::ScriptTransform {

/// Applies the ICU transliterator with the given identifier ("Hans-Hant",
/// "Simplified-Traditional", "Traditional-Simplified"). None when the transliterator cannot
/// be created or gives nothing; callers then keep the text unconverted. Thread-safe: each
/// identifier's transliterator is created once and used under its own lock.
std::optional<QString> apply(const QString& text, const char* identifier);

} // namespace parvane::ScriptTransform
