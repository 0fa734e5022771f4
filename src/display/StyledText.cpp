/*
 * Builds styled text piece by piece, merging as it goes, so texts built through `append` compare
 * equal however their pieces were split: bold "a" then bold "b" gives one run "ab".
 */
#include "display/StyledText.h"

namespace parvane {

StyledText StyledText::plainText(const QString& text) {
    StyledText styled;
    styled.append(text);
    return styled;
}

void StyledText::append(const QString& text, unsigned styles, const QString& link) {
    if (text.isEmpty())
        return;
    if (!runs.isEmpty() && runs.last().styles == styles && runs.last().link == link) {
        runs.last().text += text;
        return;
    }
    runs.append(Run{text, styles, link});
}

QString StyledText::text() const {
    QString joined;
    for (const Run& run : runs)
        joined += run.text;
    return joined;
}

} // namespace parvane
