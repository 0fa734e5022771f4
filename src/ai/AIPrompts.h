#pragma once

#include "ai/AIRecords.h"
#include "records/FollowUpTurn.h"
#include "records/SummaryReport.h"
#include "workspace/InterfaceText.h"

#include <QList>
#include <QString>

namespace parvane {

/// The requests the AI client sends: the fixed instructions and how the texts are arranged.
namespace AIPrompts {

/// The system and user messages of a summary: the summary instructions, the output-language
/// sentence and the JSON format line, then the transcript unchanged.
ChatRequest summary(const QString& transcript, InterfaceLanguage language);

/// The messages of a follow-up question: the follow-up instructions with the output-language
/// sentence; the report's text and the transcript; each earlier turn as a question and its
/// answer; then the new question.
ChatRequest followUp(const QString& question, const QString& transcript,
                     const SummaryReport& report, const QList<FollowUpTurn>& turns, bool webSearch,
                     InterfaceLanguage language);

} // namespace AIPrompts

} // namespace parvane
