#pragma once

#include "display/StyledText.h"

#include <QString>
#include <vector>

namespace parvane {

/// How an AI answer is shown: the Markdown-like text the service writes becomes styled inline
/// text. Formatting takes time linear in the text, and a streaming answer is formatted through
/// `StreamedAnswer`, which formats only the paragraphs that changed.
namespace FollowUpFormatting {

/// Removes the service's source markers (U+E200 … U+E201, everything between included; a
/// marker whose end has not arrived yet stays), trims the ends, then formats each paragraph
/// (the text between blank lines; inline styles never cross one): heading lines ("## Word")
/// become bold, list markers ("- ", "* ", "+ " at a line start) "• ", code-fence lines empty
/// lines, and inline Markdown is parsed with white space kept. A paragraph the parser rejects
/// is given back without any style. Links carry only http and https.
StyledText answer(const QString& text);

} // namespace FollowUpFormatting

/// The formatting of one answer as it streams in: each update gives the same result as
/// `FollowUpFormatting::answer`, reusing the paragraphs that are as they were last time, so a
/// growing answer costs the formatting of its last paragraph per update. Main thread.
class StreamedAnswer {
public:
    StyledText update(const QString& text);
    void clear() { paragraphs_.clear(); }

private:
    struct Paragraph {
        QString source;
        StyledText styled;
    };
    std::vector<Paragraph> paragraphs_;
};

} // namespace parvane
