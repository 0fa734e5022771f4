/*
 * Loads a bundled list of subject terms once and uses it to correct recognized English, annotate
 * text before translation and answer dictionary lookups. The first caller builds the glossary
 * under a mutex; readers then work on a shared pointer to constant data, so a reload cannot pull
 * it from under a running call. The expressions and lookup keys are computed during the build, in
 * vectors that run parallel to the term list: one index means the same entry in all of them.
 * Decoding is all or nothing, and a failed read leaves an empty glossary rather than an error.
 */
#include "language/NCEAGlossary.h"

#include "dictionary/WordDatabase.h"
#include "platform/Resources.h"
#include "platform/ScriptTransform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <memory>
#include <mutex>
#include <vector>

namespace parvane::NCEAGlossary {
namespace {

// The entries with the expressions built from them once, at load.
struct Glossary {
    QList<Term> terms;
    // Per entry: the spoken form as a whole-word, case-insensitive expression, when it is a
    // multi-word form that `normalize` replaces.
    std::vector<std::optional<QRegularExpression>> spoken;
    // Per entry: the term as a whole-word, case-sensitive expression, when `expandForTranslation`
    // may add its first alias.
    std::vector<std::optional<QRegularExpression>> written;
    // Per entry: its lookup forms (term, Chinese term, aliases) with their dictionary keys.
    struct Form {
        QString text;
        QString key;
        bool shortForm; // 2 characters or fewer: must be typed exactly
    };
    std::vector<std::vector<Form>> forms;
};

// Guards only the pointer below. The glossary behind it is constant once published and is read
// without the lock.
std::mutex glossaryMutex;
std::shared_ptr<const Glossary> loadedGlossary;

// Counts graphemes rather than UTF-16 units, so a letter with a combining accent or a character
// stored as a surrogate pair counts once. For "AS" the finder reports the boundaries 1 and 2 and
// then -1, which gives 2; an empty string gives 0.
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// The text is escaped, so punctuation inside a term matches itself, and Unicode properties make
// the word boundary recognize letters beyond ASCII. "AS" is found in "(AS)" but not in "CLASS".
QRegularExpression wholeWord(const QString& text, bool ignoreCase) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignoreCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression expression(
        QStringLiteral("\\b") + QRegularExpression::escape(text) + QStringLiteral("\\b"), options);
    // Compiles the pattern now, so that the load pays for it and not the first sentence to be
    // matched.
    expression.optimize();
    return expression;
}

// Replaces every match by `replacement` taken literally: "$" and "\" in a term are text.
QString replaceLiterally(const QString& text, const QRegularExpression& expression,
                         const QString& replacement) {
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    if (!it.hasNext())
        return text;
    QString result;
    result.reserve(text.size() + replacement.size());
    qsizetype copied = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // `copied` is the end of the previous match in the source text: each round adds the
        // untouched gap and then the replacement. Matching runs over the original text, so a
        // replacement is never searched again within the same call.
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += replacement;
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

// A missing member reads as undefined, which is not a string, and so gives none just like a wrong
// type. An empty string is accepted.
std::optional<QString> requiredString(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Gives an empty glossary on failure, not a null pointer, so callers can use the result unchecked.
// That empty result is kept like any other, and the resource is not tried again until a reload.
std::shared_ptr<const Glossary> build() {
    auto glossary = std::make_shared<Glossary>();
    const std::optional<QByteArray> bytes = Resources::read(QStringLiteral("NCEAGlossary.json"));
    if (!bytes)
        return glossary;
    std::optional<QList<Term>> terms = decode(*bytes);
    if (!terms)
        return glossary;
    glossary->terms = std::move(*terms);
    // Each round must add exactly one element to each of the three vectors, an empty one where an
    // entry has no expression; otherwise the indexes of all later entries would shift.
    for (const Term& entry : glossary->terms) {
        if (entry.speech && entry.speech->contains(QLatin1Char(' ')))
            glossary->spoken.push_back(wholeWord(*entry.speech, true));
        else
            glossary->spoken.push_back(std::nullopt);
        // `expandForTranslation` takes the first alias without checking, relying on the tests made
        // here. An alias equal to the term would only repeat it in brackets, and an empty term
        // would match at bare word boundaries.
        const bool expands = entry.speech && !entry.term.isEmpty() && !entry.aliases.isEmpty() &&
                             !entry.aliases.first().isEmpty() &&
                             entry.aliases.first() != entry.term;
        if (expands)
            glossary->written.push_back(wholeWord(entry.term, false));
        else
            glossary->written.push_back(std::nullopt);
        std::vector<Glossary::Form> forms;
        for (const QString& form : QStringList{entry.term, entry.chinese} + entry.aliases)
            forms.push_back({form, WordDatabase::key(form), characterCount(form) <= 2});
        glossary->forms.push_back(std::move(forms));
    }
    return glossary;
}

// The lock is held during the build, so threads that arrive together wait for one load instead of
// each reading the resource. The returned copy of the pointer keeps its glossary alive after a
// reset.
std::shared_ptr<const Glossary> glossary() {
    std::lock_guard lock(glossaryMutex);
    if (!loadedGlossary)
        loadedGlossary = build();
    return loadedGlossary;
}

// When the conversion gives nothing the text is used as it stands, so the lookup still works for
// queries that need no conversion.
QString toSimplified(const QString& text) {
    return ScriptTransform::apply(text, "Traditional-Simplified").value_or(text);
}

} // namespace

std::optional<QList<Term>> decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Term> terms;
    for (const QJsonValue& element : document.array()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        Term entry;
        const auto term = requiredString(object, "term");
        const auto meaning = requiredString(object, "meaning");
        const auto chinese = requiredString(object, "chinese");
        const auto reference = requiredString(object, "reference");
        // The aliases member is required but may be an empty array.
        const QJsonValue aliases = object.value(QLatin1String("aliases"));
        if (!term || !meaning || !chinese || !reference || !aliases.isArray())
            return std::nullopt;
        for (const QJsonValue& alias : aliases.toArray()) {
            if (!alias.isString())
                return std::nullopt;
            entry.aliases.append(alias.toString());
        }
        const QJsonValue speech = object.value(QLatin1String("speech"));
        // Only an absent or null spoken form means that there is none; a number or any other type
        // rejects the file like a bad required member.
        if (speech.isString())
            entry.speech = speech.toString();
        else if (!speech.isUndefined() && !speech.isNull())
            return std::nullopt;
        entry.term = *term;
        entry.meaning = *meaning;
        entry.chinese = *chinese;
        entry.reference = *reference;
        terms.append(std::move(entry));
    }
    return terms;
}

QList<Term> terms() {
    return glossary()->terms;
}

QStringList speechHints() {
    const auto loaded = glossary();
    QStringList hints;
    const auto keep = [&hints](const QString& hint) {
        if (characterCount(hint) > 2)
            hints.append(hint);
    };
    for (const Term& entry : loaded->terms) {
        keep(entry.term);
        for (const QString& alias : entry.aliases)
            keep(alias);
        if (entry.speech)
            keep(*entry.speech);
    }
    return hints;
}

QString normalize(const QString& text) {
    const auto loaded = glossary();
    QString result = text;
    // Entries are applied in file order, each to the result of the ones before it. Where one
    // spoken form contains another, the earlier entry therefore gets the first chance at the
    // words.
    for (qsizetype i = 0; i < loaded->terms.size(); ++i)
        if (const auto& expression = loaded->spoken[size_t(i)])
            result = replaceLiterally(result, *expression, loaded->terms[i].term);
    return result;
}

QString expandForTranslation(const QString& text) {
    const auto loaded = glossary();
    QString result = text;
    for (qsizetype i = 0; i < loaded->terms.size(); ++i) {
        const auto& expression = loaded->written[size_t(i)];
        if (!expression)
            continue;
        const Term& entry = loaded->terms[i];
        const QString& alias = entry.aliases.first();
        // Tested against the text as expanded so far, so an alias that an earlier entry has just
        // added counts too. An entry that has been expanded once is not expanded again when the
        // output is passed in a second time.
        if (result.contains(alias, Qt::CaseInsensitive))
            continue;
        result = replaceLiterally(result, *expression,
                                  entry.term + QStringLiteral(" (") + alias + QLatin1Char(')'));
    }
    return result;
}

std::optional<Term> lookup(const QString& query) {
    const auto loaded = glossary();
    if (loaded->terms.isEmpty())
        return std::nullopt;
    const QString rawKey = WordDatabase::key(query);
    // Only the query is converted here. The keys of the forms are compared as built, which relies
    // on the glossary's Chinese terms being in Simplified characters.
    const QString queryKey = toSimplified(rawKey);
    // An empty key would equal the key of any form that also reduces to nothing.
    if (queryKey.isEmpty())
        return std::nullopt;
    const QString typed = query.trimmed();
    // A short form must be typed exactly; typed in Traditional characters it still counts as
    // exact when its Simplified form is the candidate (a two-character Chinese term).
    const QString typedSimplified = toSimplified(typed);
    for (qsizetype i = 0; i < loaded->terms.size(); ++i) {
        for (const Glossary::Form& form : loaded->forms[size_t(i)]) {
            if (form.key != queryKey)
                continue;
            // A short form that fails the exact comparison does not end the search: the remaining
            // forms and later entries can still match the same key.
            if (!form.shortForm || typed == form.text || typedSimplified == form.text)
                return loaded->terms[i];
        }
    }
    return std::nullopt;
}

// Calls already running keep the glossary they hold; only later calls see the new one.
void reloadForTesting() {
    std::lock_guard lock(glossaryMutex);
    loadedGlossary.reset();
}

} // namespace parvane::NCEAGlossary
