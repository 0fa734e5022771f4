/*
 * Turns a query into either an answer or an error, with exactly one of the two set in the result.
 * The sources are consulted from cheapest to dearest: an empty key, then the glossary, then the
 * SQLite databases through the Chinese or the English path. Failures inside those paths arrive as
 * `DictionaryFailure` exceptions and become error values here.
 */
#include "dictionary/WordDatabase.h"

#include "dictionary/ChineseLookup.h"
#include "dictionary/DictionaryConnection.h"
#include "dictionary/DictionarySource.h"
#include "dictionary/EnglishLookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace parvane::WordDatabase {

// The override folder comes first but is not exclusive: when it lacks the file, the folders near
// the program are still tried.
std::optional<QString> defaultResource() {
    const QString name = QString::fromLatin1(mainFileName);
    QStringList folders;
    const QString overrideDir = qEnvironmentVariable("PARVANE_RESOURCE_DIR");
    if (!overrideDir.isEmpty())
        folders << overrideDir;
    // The program's folder is known only once an application object exists; without one, only the
    // override counts.
    if (QCoreApplication::instance()) {
        const QString program = QCoreApplication::applicationDirPath();
        folders << program + QStringLiteral("/../resources")
                << program + QStringLiteral("/../share/parvane");
    }
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(name);
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

VocabularyEntry glossaryEntry(const GlossaryTerm& term) {
    VocabularyEntry entry;
    entry.word = term.term;
    entry.chinese = term.chinese;
    QStringList lines;
    // A term equal to its own upper case counts as an acronym: "GDP" with the first alias "gross
    // domestic product" shows that alias on the line above the meaning.
    if (term.term == term.term.toUpper() && !term.aliases.isEmpty())
        lines << term.aliases.first();
    lines << term.meaning;
    entry.english = lines.join(QLatin1Char('\n'));
    // Every glossary entry carries its reference, which is what marks it as one: an absolute
    // address as given; other text (a standard's name) as a relative reference whose path is
    // that text, encoded so that no part of it reads as a scheme, a query or a fragment. The
    // entry view opens only web addresses.
    QUrl reference(term.reference, QUrl::StrictMode);
    // "ISO 9001" is no valid strict address because of its space, so it is stored as the relative
    // reference "ISO%209001".
    if (!reference.isValid() || reference.isRelative())
        reference = QUrl::fromEncoded(QUrl::toPercentEncoding(term.reference), QUrl::StrictMode);
    entry.glossaryReference = reference.toString(QUrl::FullyEncoded);
    return entry;
}

LookupResult lookup(const QString& query, const std::optional<QString>& resource,
                    const GlossaryFinder& glossary, const CancellationToken& cancel) {
    const auto failed = [](DictionaryError::Kind kind) {
        return LookupResult{std::nullopt, DictionaryError{kind}};
    };
    if (cancel.isCancelled())
        return failed(DictionaryError::Kind::cancelled);
    const QString k = key(query);
    if (k.isEmpty())
        return LookupResult{WordLookup{}, std::nullopt};
    if (glossary) {
        // The glossary receives the query as typed, not the normalised key.
        if (std::optional<GlossaryTerm> term = glossary(query)) {
            WordLookup answer;
            answer.entry = glossaryEntry(*term);
            return LookupResult{answer, std::nullopt};
        }
    }
    // Checked after the glossary, so that glossary terms are still answered when no database is
    // installed.
    if (!resource)
        return failed(DictionaryError::Kind::missing);
    try {
        const DictionaryConnection main(*resource, cancel, true);
        const QString cedictPath =
            QFileInfo(*resource).dir().filePath(QString::fromLatin1(cedictFileName));
        const DictionarySource source(main, cedictPath);
        WordLookup answer =
            isChinese(k) ? ChineseLookup::answer(k, source) : EnglishLookup::answer(k, source);
        return LookupResult{std::move(answer), std::nullopt};
    } catch (const DictionaryFailure& failure) {
        return LookupResult{std::nullopt, failure.error};
    }
}

} // namespace parvane::WordDatabase
