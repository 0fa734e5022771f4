/*
 * Builds the comparison key in three ordered stages, compatibility normalisation, lower-casing,
 * then one pass for punctuation and white space, and tells Han text from other text. For example "
 * Well–Known  Fact " becomes "well-known fact".
 */
#include "dictionary/WordDatabase.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

namespace parvane::WordDatabase {
namespace {

icu::UnicodeString toIcu(const QString& text) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

UChar32 punctuationFor(UChar32 c) {
    switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x02BC:
        return u'\'';
    case 0x2010:
    case 0x2011:
    case 0x2013:
    case 0x2014:
    case 0x2212:
        return u'-';
    default:
        return c;
    }
}

} // namespace

QString key(const QString& text) {
    icu::UnicodeString value = toIcu(text);

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    // When the normaliser is unavailable or fails, the text goes on unnormalised, so `key` still
    // returns a result.
    if (U_SUCCESS(status) && nfkc) {
        icu::UnicodeString composed = nfkc->normalize(value, status);
        if (U_SUCCESS(status))
            value = composed;
    }
    // Full Unicode lower-casing, independent of the user's locale.
    value.toLower(icu::Locale::getRoot());

    // One pass over the code points: map the punctuation, and collapse every run of white
    // space (the Unicode White_Space property) into one space between words.
    QString result;
    result.reserve(value.length());
    bool pendingSpace = false;
    const UChar* units = value.getBuffer();
    const int32_t length = value.length();
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(units, i, length, c);
        if (u_isUWhiteSpace(c)) {
            // A space is only noted here and written when the next visible character arrives. That
            // drops white space at both ends: at the start `result` is still empty, and at the end
            // no character follows.
            pendingSpace = !result.isEmpty();
            continue;
        }
        if (pendingSpace) {
            result += QLatin1Char(' ');
            pendingSpace = false;
        }
        c = punctuationFor(c);
        // `QChar` holds one UTF-16 unit, so a code point above U+FFFF has to be written as its two
        // surrogates.
        if (U_IS_BMP(c)) {
            result += QChar(char16_t(c));
        } else {
            result += QChar(char16_t(U16_LEAD(c)));
            result += QChar(char16_t(U16_TRAIL(c)));
        }
    }
    return result;
}

// One Han character is enough, so a mixed word such as "T恤" counts as Chinese. Working on code
// points lets rare characters outside the basic plane be recognised too.
bool isChinese(const QString& text) {
    const QList<uint> points = text.toUcs4();
    for (const uint c : points) {
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(UChar32(c), &status) == USCRIPT_HAN && U_SUCCESS(status))
            return true;
    }
    return false;
}

} // namespace parvane::WordDatabase
