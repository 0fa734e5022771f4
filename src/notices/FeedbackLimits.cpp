#include "notices/FeedbackLimits.h"

namespace parvane::FeedbackLimits {

qsizetype length(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString truncated(const QString& text, qsizetype limit) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count == limit)
            return text.left(i);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return text;
}

bool hasContent(const QString& text) {
    return !text.trimmed().isEmpty();
}

} // namespace parvane::FeedbackLimits
