/*
 * Proposes export file names, passing the finished name, side label included, through one
 * character filter.
 */
#include "display/TranscriptExport.h"

#include "workspace/InterfaceText.h"

namespace parvane::TranscriptExport {

QString safeFileName(const QString& name) {
    QString safe = name;
    // Replaces one character with one, so "a/b" becomes "a-b" and the length stays. Backslashes
    // and Unicode line and paragraph separators are covered too.
    for (QChar& c : safe)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'-';
    return safe;
}

QString lessonFileName(const QString& name, TranscriptLanguage language) {
    return safeFileName(name + QString::fromUtf8(" · ") + LL(rawValue(language)));
}

QString liveFileName(const QString& sessionName, TranscriptLanguage language) {
    return lessonFileName(sessionName.isEmpty() ? L("岚笺全文") : sessionName, language);
}

} // namespace parvane::TranscriptExport
