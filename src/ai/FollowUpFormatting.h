#pragma once

#include "display/StyledText.h"

#include <QString>

namespace parvane {

/// How an AI answer is shown: the Markdown-like text the service writes becomes styled inline
/// text. Called again on every growth of an answer that is still streaming in, so it is cheap
/// on long texts.
namespace FollowUpFormatting {

/// Removes the service's source markers (U+E200 … U+E201, everything between included; a
/// marker whose end has not arrived yet stays), turns heading lines ("## Word") into bold,
/// list markers ("- ", "* ", "+ " at a line start) into "• ", code-fence lines into empty
/// lines, trims the ends, then parses inline Markdown with white space kept. Text the parser
/// rejects is given back, trimmed, without any style. Links carry only http and https.
StyledText answer(const QString& text);

} // namespace FollowUpFormatting

} // namespace parvane
