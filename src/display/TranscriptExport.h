#pragma once

#include "workspace/DisplayOptions.h"

#include <QString>

namespace parvane {

/// The file names a transcript export proposes.
namespace TranscriptExport {

/// A lesson's: its stored name, " · ", then the shown side ("译文" or "原文") in the interface
/// language; made safe as a file name.
QString lessonFileName(const QString& name, TranscriptLanguage language);
/// The live session's: its name, or "岚笺全文" when it has none, in the same form.
QString liveFileName(const QString& sessionName, TranscriptLanguage language);
/// A name with "/" and control characters replaced by "-", so that a record's name can never
/// point the proposed file into another folder or carry invisible characters.
QString safeFileName(const QString& name);

} // namespace TranscriptExport

} // namespace parvane
