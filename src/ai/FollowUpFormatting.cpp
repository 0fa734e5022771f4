#include "ai/FollowUpFormatting.h"

#include "ai/InlineMarkdown.h"

#include <QRegularExpression>

namespace parvane {
namespace {

constexpr char16_t markerStart = 0xE200;
constexpr char16_t markerEnd = 0xE201;

struct Rewrites {
    // The heading text stops before a CR of a CR LF line end, which would otherwise sit
    // inside the bold markers and keep them from closing.
    QRegularExpression heading{QStringLiteral("(?m)^\\h*#{1,6}\\h+([^\\r\\n]+)(?=\\r?$)")};
    QRegularExpression listMarker{QStringLiteral("(?m)^\\h*[-*+]\\h+")};
    QRegularExpression codeFence{QStringLiteral("(?m)^\\h*```[^\\n]*$")};

    Rewrites() {
        for (QRegularExpression* expression : {&heading, &listMarker, &codeFence})
            expression->optimize();
    }
};

// The text without its closed source markers, in one pass: once a marker has no end, no later
// one has either, so the rest stays as it is.
QString withoutMarkers(const QString& text) {
    qsizetype start = text.indexOf(QChar(markerStart));
    if (start < 0)
        return text;
    QString kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    while (start >= 0) {
        const qsizetype end = text.indexOf(QChar(markerEnd), start + 1);
        if (end < 0)
            break;
        kept += QStringView(text).mid(from, start - from);
        from = end + 1;
        start = text.indexOf(QChar(markerStart), from);
    }
    kept += QStringView(text).mid(from);
    return kept;
}

// Where the paragraph starting at `from` ends: at the line break that begins a blank line (a
// line of nothing but white space), or at the end of the text.
struct Split {
    qsizetype paragraphEnd;
    qsizetype nextStart; ///< after the blank lines, or the text's size
};

Split nextSplit(QStringView text, qsizetype from) {
    const qsizetype size = text.size();
    for (qsizetype i = text.indexOf(u'\n', from); i >= 0; i = text.indexOf(u'\n', i + 1)) {
        qsizetype j = i + 1;
        while (j < size && text[j] != u'\n' && text[j].isSpace())
            ++j;
        if (j < size && text[j] == u'\n') {
            // A blank line: the separator runs to the start of the next line with text.
            qsizetype lineStart = j + 1;
            for (qsizetype k = j + 1; k < size && text[k].isSpace(); ++k)
                if (text[k] == u'\n')
                    lineStart = k + 1;
            return {i, lineStart};
        }
    }
    return {size, size};
}

// The line rewrites, which inline Markdown would not render.
QString rewritten(const QString& text) {
    // Compiled once per thread: a regular expression object is reentrant, not shared.
    thread_local const Rewrites rewrites;
    QString result = text;
    result.replace(rewrites.heading, QStringLiteral("**\\1**"));
    result.replace(rewrites.listMarker, QStringLiteral("• "));
    result.replace(rewrites.codeFence, QString());
    return result;
}

StyledText formatParagraph(const QString& paragraph) {
    if (std::optional<StyledText> styled = InlineMarkdown::parse(paragraph))
        return std::move(*styled);
    return StyledText::plainText(paragraph);
}

void appendStyled(StyledText& to, const StyledText& from) {
    for (const StyledText::Run& run : from.runs)
        to.append(run.text, run.styles, run.link);
}

} // namespace

StyledText FollowUpFormatting::answer(const QString& text) {
    StreamedAnswer once;
    return once.update(text);
}

StyledText StreamedAnswer::update(const QString& text) {
    const QString cleaned = rewritten(withoutMarkers(text)).trimmed();
    StyledText styled;
    size_t index = 0;
    for (qsizetype from = 0; from < cleaned.size(); ++index) {
        const Split split = nextSplit(cleaned, from);
        const QString source = cleaned.mid(from, split.paragraphEnd - from);
        if (index >= paragraphs_.size())
            paragraphs_.push_back(Paragraph{source, formatParagraph(source)});
        else if (paragraphs_[index].source != source)
            paragraphs_[index] = Paragraph{source, formatParagraph(source)};
        appendStyled(styled, paragraphs_[index].styled);
        styled.append(cleaned.mid(split.paragraphEnd, split.nextStart - split.paragraphEnd));
        from = split.nextStart;
    }
    paragraphs_.resize(index);
    return styled;
}

} // namespace parvane
