#pragma once

#include "display/StyledText.h"

#include <QString>
#include <optional>

namespace parvane {

/// Inline Markdown into styled text, with white space kept as it stands: no block syntax (a
/// "#" or "-" at a line start is plain text), line breaks and runs of spaces stay. Understood:
/// emphasis with "*" and "_" (one for italic, two for bold, nested), code spans, "~~" and "~"
/// strikethrough, inline links "[text](address "title")", autolinks "<https://…>", backslash
/// escapes and character references ("&amp;", "&#39;"). A link keeps its address only when its
/// scheme is http or https; any other link (javascript:, file:, data:, relative) shows its
/// text unlinked. HTML is never interpreted: tags stay as literal text.
namespace InlineMarkdown {

/// The styled text; none when the text cannot be parsed (it holds a NUL character or an
/// unpaired UTF-16 surrogate).
std::optional<StyledText> parse(const QString& text);

/// Whether `address` is one a formatted link may carry: an absolute http or https URL with a
/// host (scheme compared case-insensitively).
bool isWebAddress(const QString& address);

} // namespace InlineMarkdown

} // namespace parvane
