/*
 * Takes one side of a list of captions, original or translation, and hands its texts with the
 * draft to the shared joining rules. The language code is settled first, because the rules choose
 * spacing and full stops by it.
 */
#include "records/TranscriptText.h"

#include "language/Direction.h"
#include "language/LanguageCatalog.h"
#include "records/TranscriptLanguageRules.h"

#include <QList>
#include <QStringView>

namespace parvane::TranscriptText {

QString languageCode(const QList<Caption>& captions, const QString& direction,
                     TranscriptLanguage language) {
    const bool original = language == TranscriptLanguage::original;
    for (const Caption& caption : captions) {
        const std::optional<QString>& code =
            original ? caption.sourceLanguage : caption.targetLanguage;
        if (code)
            return *code;
    }
    if (const auto pair = LanguageCatalog::codes(direction)) {
        const auto& [source, target] = *pair;
        return original ? QString(source) : QString(target);
    }
    // For a direction from English, the original gives true == true and so "en", while the
    // translation gives false == true and so "zh".
    if (const std::optional<Direction> fixed = directionFromRaw(direction)) {
        const bool english = fromEnglish(*fixed);
        return QString::fromLatin1(original == english ? "en" : "zh");
    }
    return QStringLiteral("en");
}

QString paragraph(const QList<Caption>& captions, const QString& direction,
                  TranscriptLanguage language, const QString& draft) {
    // Views into the texts of `captions`, which must stay unchanged until the join returns.
    QList<QStringView> texts;
    texts.reserve(captions.size());
    const bool original = language == TranscriptLanguage::original;
    for (const Caption& caption : captions)
        texts.append(original ? caption.original : caption.translation);
    return TranscriptLanguageRules::paragraph(texts, languageCode(captions, direction, language),
                                              draft);
}

} // namespace parvane::TranscriptText
