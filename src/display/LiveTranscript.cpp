#include "display/LiveTranscript.h"

#include "display/TranscriptLanguageRules.h"
#include "display/TranscriptText.h"
#include "language/InterfaceText.h"
#include "language/LanguageCatalog.h"

#include <algorithm>

namespace parvane {

LiveTranscript::LiveTranscript(QList<Caption> captions, QMap<CaptionSource, Caption> drafts,
                               QString direction, TranscriptLanguage language, bool includesText)
    : captions_(std::move(captions)), drafts_(std::move(drafts)), direction_(std::move(direction)),
      language_(language), includesText_(includesText) {}

LiveTranscript::Lane LiveTranscript::makeLane(QList<Caption> captions,
                                              QList<Caption> drafts) const {
    if (!includesText_)
        return Lane{std::move(captions), std::move(drafts), {}};
    const bool original = language_ == TranscriptLanguage::original;
    auto codeOf = [original](const Caption& caption) {
        return original ? caption.sourceLanguage : caption.targetLanguage;
    };
    // The draft separator follows the code of the lane's captions and drafts; the paragraph
    // itself chooses its code from the confirmed captions alone.
    std::optional<QString> code;
    for (const QList<Caption>* list : {&captions, &drafts}) {
        for (const Caption& caption : *list) {
            if ((code = codeOf(caption)))
                break;
        }
        if (code)
            break;
    }
    if (!code) {
        if (const auto pair = LanguageCatalog::codes(direction_))
            code = original ? pair->first : pair->second;
    }
    QStringList draftTexts;
    for (const Caption& draft : drafts) {
        const QString& text = original ? draft.original : draft.translation;
        if (!text.isEmpty())
            draftTexts.append(text);
    }
    const QString draftText =
        draftTexts.join(TranscriptLanguageRules::separator(code.value_or(QStringLiteral("en"))));
    QString text = TranscriptText::paragraph(captions, direction_, language_, draftText);
    return Lane{std::move(captions), std::move(drafts), std::move(text)};
}

LiveTranscript::Lane LiveTranscript::all() const {
    QList<Caption> drafts = drafts_.values();
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const Caption& a, const Caption& b) { return a.time < b.time; });
    return makeLane(captions_, std::move(drafts));
}

LiveTranscript::Lane LiveTranscript::unknown() const {
    QList<Caption> captions;
    for (const Caption& caption : captions_)
        if (!caption.source)
            captions.append(caption);
    return makeLane(std::move(captions), {});
}

LiveTranscript::Lane LiveTranscript::lane(CaptionSource source) const {
    QList<Caption> captions;
    for (const Caption& caption : captions_)
        if (caption.source == source)
            captions.append(caption);
    QList<Caption> drafts;
    if (auto it = drafts_.constFind(source); it != drafts_.constEnd())
        drafts.append(*it);
    return makeLane(std::move(captions), std::move(drafts));
}

QString LiveTranscript::separatedText() const {
    QStringList blocks;
    for (CaptionSource source : allCaptionSources) {
        const QString text = lane(source).text;
        if (!text.isEmpty())
            blocks.append(label(source) + QLatin1Char('\n') + text);
    }
    const QString old = unknown().text;
    if (!old.isEmpty())
        blocks.append(L("早期字幕 · 来源未标注") + QLatin1Char('\n') + old);
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace parvane
