#pragma once

#include "records/Caption.h"
#include "workspace/DisplayOptions.h"

#include <QList>
#include <QString>

namespace parvane {

/// Turns captions into paragraph text: the live view, history, copying, export and summaries
/// all take their running text from here.
namespace TranscriptText {

/// The paragraph of one side of `captions` (original or translation, in the order given),
/// joined by `TranscriptLanguageRules::paragraph` with `draft` as its unmarked last piece.
/// The language code is the first caption's own code for that side when any caption has one,
/// else the code the catalog gives for the pair label `direction`, else the side of one of the
/// four fixed pairs, else "en".
QString paragraph(const QList<Caption>& captions, const QString& direction,
                  TranscriptLanguage language, const QString& draft = {});

/// The code `paragraph` uses for that side of the captions.
QString languageCode(const QList<Caption>& captions, const QString& direction,
                     TranscriptLanguage language);

} // namespace TranscriptText

} // namespace parvane
