/*
 * Turns language codes into ICU locales and back into tags, looks up display names, and orders
 * strings with an ICU collator. Codes go through parse, which settles separators and letter case
 * in one place, and tags are written by tagOf. ICU reports trouble through status values, null
 * pointers or bogus strings, and these are answered with a fallback or an empty result.
 * StandardOrder keeps its collator inside State, so ICU types stay out of the header.
 */
#include "platform/Locale.h"

#include <QLocale>
#include <string>
#include <unicode/coll.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace parvane::Locale {
namespace {

// Parses a BCP-47 tag or an identifier written with underscores. Letter case is canonicalised
// by ICU; an unparsable code gives the root locale, which has no language.
icu::Locale parse(const QString& code) {
    QString tag = code.trimmed();
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status) || locale.isBogus())
        return icu::Locale::getRoot();
    return locale;
}

QString tagOf(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string tag = locale.toLanguageTag<std::string>(status);
    if (U_FAILURE(status))
        return {};
    return QString::fromStdString(tag);
}

QString fromIcu(const icu::UnicodeString& text) {
    // Both libraries hold UTF-16, so the code units are copied unchanged. The length is passed
    // because ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

} // namespace

QString maximalIdentifier(const QString& code) {
    icu::Locale locale = parse(code);
    UErrorCode status = U_ZERO_ERROR;
    locale.addLikelySubtags(status);
    // The code is parsed afresh, so the result does not depend on what the failed call left in
    // locale.
    if (U_FAILURE(status))
        return tagOf(parse(code));
    return tagOf(locale);
}

QString minimalIdentifier(const QString& code) {
    icu::Locale locale = parse(code);
    UErrorCode status = U_ZERO_ERROR;
    locale.minimizeSubtags(status);
    if (U_FAILURE(status))
        return tagOf(parse(code));
    return tagOf(locale);
}

QString bcp47Identifier(const QString& code) {
    const icu::Locale locale = parse(code);
    // The root locale has an empty name, yet its language tag would be "und"; this test keeps
    // empty and unparsable codes empty.
    if (QString::fromLatin1(locale.getName()).isEmpty())
        return {};
    return tagOf(locale);
}

QString languageCode(const QString& code) {
    return QString::fromLatin1(parse(code).getLanguage());
}

std::optional<QString> displayName(const QString& code, const QString& displayLocale) {
    const icu::Locale locale = parse(code);
    if (*locale.getLanguage() == '\0')
        return std::nullopt;
    const icu::Locale in = parse(displayLocale);

    // A code whose language has no name has no display name at all; an unknown region or
    // script of a named language is shown as its code, as a settings list expects.
    UDisplayContext strict[] = {UDISPCTX_NO_SUBSTITUTE};
    std::unique_ptr<icu::LocaleDisplayNames> strictNames(
        icu::LocaleDisplayNames::createInstance(in, strict, 1));
    if (!strictNames)
        return std::nullopt;
    icu::UnicodeString language;
    // With substitution off, a language without a name leaves the result bogus instead of echoing
    // the code, which is how a missing name is recognised.
    strictNames->languageDisplayName(locale.getLanguage(), language);
    if (language.isBogus() || language.isEmpty())
        return std::nullopt;

    UDisplayContext lenient[] = {UDISPCTX_SUBSTITUTE};
    std::unique_ptr<icu::LocaleDisplayNames> names(
        icu::LocaleDisplayNames::createInstance(in, lenient, 1));
    icu::UnicodeString full;
    if (names)
        names->localeDisplayName(locale, full);
    // The bare language name found above still serves when the full name cannot be built.
    if (full.isBogus() || full.isEmpty())
        return fromIcu(language);
    return fromIcu(full);
}

struct StandardOrder::State {
    std::unique_ptr<icu::Collator> collator;
};

StandardOrder::StandardOrder(const QString& localeIdentifier) : state_(std::make_unique<State>()) {
    const QString identifier =
        localeIdentifier.isEmpty() ? QLocale::system().bcp47Name() : localeIdentifier;
    UErrorCode status = U_ZERO_ERROR;
    state_->collator.reset(icu::Collator::createInstance(parse(identifier), status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        state_->collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    // With no collator at all, compare uses Qt's case-insensitive comparison, which does not order
    // digit runs by value: "Mic 10" then sorts before "Mic 2".
    if (U_FAILURE(status) || !state_->collator) {
        state_->collator.reset();
        return;
    }
    // Secondary strength: accents count, letter case does not.
    state_->collator->setStrength(icu::Collator::SECONDARY);
    status = U_ZERO_ERROR;
    // The status is not examined afterwards, because a collator without numeric ordering can still
    // compare names.
    state_->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

StandardOrder::~StandardOrder() = default;

int StandardOrder::compare(const QString& a, const QString& b) const {
    if (!state_->collator)
        return QString::compare(a, b, Qt::CaseInsensitive);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = state_->collator->compare(toIcu(a), toIcu(b), status);
    if (U_FAILURE(status))
        return QString::compare(a, b, Qt::CaseInsensitive);
    // UCollationResult is -1, 0 or 1, so its sign already has the meaning callers expect.
    return int(result);
}

int standardCompare(const QString& a, const QString& b, const QString& localeIdentifier) {
    return StandardOrder(localeIdentifier).compare(a, b);
}

} // namespace parvane::Locale
