/*
 * Composes a lane in two steps: `settle` joins the confirmed captions into a paragraph, and `lane`
 * then continues that paragraph with the drafts. `makeLane` runs both in one go for the public
 * lanes, while a caller may keep the settled part and repeat only the second step. The captions
 * and drafts are held unchanged, and every lane is computed from them on request, so nothing is
 * cached here.
 */
#include "display/LiveTranscript.h"

#include "language/LanguageCatalog.h"
#include "records/TranscriptLanguageRules.h"
#include "records/TranscriptText.h"
#include "workspace/InterfaceText.h"

#include <algorithm>

namespace parvane {

LiveTranscript::LiveTranscript(QList<Caption> captions, QMap<CaptionSource, Caption> drafts,
                               QString direction, TranscriptLanguage language, bool includesText)
    : captions_(std::move(captions)), drafts_(std::move(drafts)), direction_(std::move(direction)),
      language_(language), includesText_(includesText) {}

LiveTranscript::Settled LiveTranscript::settle(QList<Caption> captions) const {
    Settled settled;
    if (includesText_) {
        const bool original = language_ == TranscriptLanguage::original;
        for (const Caption& caption : captions) {
            // Assigns and tests at once: the loop stops at the first caption that has a code, and
            // `ownCode` stays unset when none has one.
            if ((settled.ownCode = original ? caption.sourceLanguage : caption.targetLanguage))
                break;
        }
        settled.code = TranscriptText::languageCode(captions, direction_, language_);
        settled.text = TranscriptText::paragraph(captions, direction_, language_);
    }
    // The move has to come last, as the loop and both paragraph calls above still read `captions`.
    settled.captions = std::move(captions);
    return settled;
}

LiveTranscript::Lane LiveTranscript::lane(const Settled& settled, QList<Caption> drafts) const {
    if (!includesText_)
        return Lane{settled.captions, std::move(drafts), {}, {}};
    const bool original = language_ == TranscriptLanguage::original;
    // The draft separator follows the code of the lane's captions and drafts; the paragraph
    // itself chooses its code from the confirmed captions alone.
    std::optional<QString> code = settled.ownCode;
    // The code is looked for in the confirmed captions, then in the drafts, then in the direction,
    // whose pair holds the original side first and the translated side second. If all three give
    // nothing, the separator below is the one for "en".
    if (!code) {
        for (const Caption& draft : drafts)
            if ((code = original ? draft.sourceLanguage : draft.targetLanguage))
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
    // The confirmed paragraph goes in with the code it was joined with, not the `code` found
    // above, which has served its purpose in joining the drafts to each other.
    QString text = TranscriptLanguageRules::withDraft(settled.text, settled.code, draftText);
    return Lane{settled.captions, std::move(drafts), std::move(text), settled.text};
}

LiveTranscript::Lane LiveTranscript::makeLane(QList<Caption> captions,
                                              QList<Caption> drafts) const {
    return lane(settle(std::move(captions)), std::move(drafts));
}

QList<Caption> LiveTranscript::captionsOf(std::optional<CaptionSource> source) const {
    QList<Caption> captions;
    // With no source asked for, this matches exactly the captions that have none, because two
    // empty optionals compare equal.
    for (const Caption& caption : captions_)
        if (caption.source == source)
            captions.append(caption);
    return captions;
}

QList<Caption> LiveTranscript::allDrafts() const {
    QList<Caption> drafts = drafts_.values();
    // The map yields its values in key order, and the stable sort keeps that order for drafts with
    // equal times, so they don't swap places between redraws.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const Caption& a, const Caption& b) { return a.time < b.time; });
    return drafts;
}

QList<Caption> LiveTranscript::draftsOf(CaptionSource source) const {
    QList<Caption> drafts;
    if (auto it = drafts_.constFind(source); it != drafts_.constEnd())
        drafts.append(*it);
    return drafts;
}

LiveTranscript::Lane LiveTranscript::all() const {
    return makeLane(captions_, allDrafts());
}

LiveTranscript::Lane LiveTranscript::unknown() const {
    return makeLane(captionsOf(std::nullopt), {});
}

LiveTranscript::Lane LiveTranscript::lane(CaptionSource source) const {
    return makeLane(captionsOf(source), draftsOf(source));
}

QString LiveTranscript::separatedText() const {
    QStringList blocks;
    for (CaptionSource source : allCaptionSources) {
        // Each lane is settled afresh here, so the cost grows with the whole transcript.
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
