#include "ai/FollowUpFormatting.h"

#include "ai/InlineMarkdown.h"

#include <QRegularExpression>

namespace parvane::FollowUpFormatting {
namespace {

struct Rewrites {
    QRegularExpression sourceMarker{QString(QChar(0xE200)) + QStringLiteral("[^") + QChar(0xE201) +
                                    QStringLiteral("]*") + QChar(0xE201)};
    // The heading text stops before a CR of a CR LF line end, which would otherwise sit
    // inside the bold markers and keep them from closing.
    QRegularExpression heading{QStringLiteral("(?m)^\\h*#{1,6}\\h+([^\\r\\n]+)(?=\\r?$)")};
    QRegularExpression listMarker{QStringLiteral("(?m)^\\h*[-*+]\\h+")};
    QRegularExpression codeFence{QStringLiteral("(?m)^\\h*```[^\\n]*$")};

    Rewrites() {
        for (QRegularExpression* expression : {&sourceMarker, &heading, &listMarker, &codeFence})
            expression->optimize();
    }
};

} // namespace

StyledText answer(const QString& text) {
    // Compiled once per thread: a regular expression object is reentrant, not shared.
    thread_local const Rewrites rewrites;
    QString rewritten = text;
    rewritten.replace(rewrites.sourceMarker, QString());
    rewritten.replace(rewrites.heading, QStringLiteral("**\\1**"));
    rewritten.replace(rewrites.listMarker, QStringLiteral("• "));
    rewritten.replace(rewrites.codeFence, QString());
    rewritten = rewritten.trimmed();
    if (std::optional<StyledText> styled = InlineMarkdown::parse(rewritten))
        return std::move(*styled);
    return StyledText::plainText(rewritten);
}

} // namespace parvane::FollowUpFormatting
