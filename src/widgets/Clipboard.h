#pragma once

#include <QString>
#include <functional>

namespace parvane::Clipboard {

/// Replaces what the clipboard holds by `text` as plain text (the system clipboard unless a
/// test installed a writer).
void copy(const QString& text);

/// Test hook: where `copy` writes from now on; an empty function restores the system clipboard.
void setWriterForTesting(std::function<void(const QString&)> writer);

} // namespace parvane::Clipboard
