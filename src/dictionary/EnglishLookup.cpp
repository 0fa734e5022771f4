/*
 * Resolves an English key by trying readings from the strictest to the loosest and stops at the
 * first one that can be shown as an entry. The order of the steps is the ranking, so moving one
 * changes which reading wins. Two results of earlier steps steer later ones: the set of keys
 * already looked up, which keeps a word from being queried or counted twice, and the listed bases,
 * which turn off the stem answer and the near-miss scan once they exist. When no reading answers,
 * the words gathered on the way become suggestions in that same order of confidence.
 */
#include "dictionary/EnglishLookup.h"

#include "dictionary/WordText.h"

#include <QSet>

namespace parvane::EnglishLookup {

namespace {

using namespace WordDatabase::detail;

// The near-miss scan runs only when bases and stems are empty and at most 2 prefix matches came
// back, so that path offers at most 6 + 2 = 8 words. The cap of 12 bites only when bases and stem
// words come ahead of up to 8 prefix matches.
constexpr int maximumSuggestions = 12;
constexpr int nearMissLimit = 6;

WordLookup withEntry(VocabularyEntry entry) {
    WordLookup answer;
    answer.entry = std::move(entry);
    return answer;
}

// Swaps in one direction only: with a hyphen present, every hyphen becomes a space and existing
// spaces stay, otherwise every space becomes a hyphen. "ice cream" gives "ice-cream" and back; a
// single plain word comes back unchanged, which the caller's `tried` set then skips.
QString swappedForm(const QString& t) {
    QString swapped = t;
    if (t.contains(QLatin1Char('-')))
        swapped.replace(QLatin1Char('-'), QLatin1Char(' '));
    else
        swapped.replace(QLatin1Char(' '), QLatin1Char('-'));
    return swapped;
}

// Exclusive upper end of a prefix range. U+10FFFF is the highest code point, so in code point
// order "cat", "cats" and "catalogue" all sort below "cat" followed by it, while "cau" sorts
// above. This lets a prefix search be written as two comparisons.
QString upperBound(const QString& prefix) {
    return prefix + QString::fromUcs4(U"\U0010FFFF", 1);
}

// Trusts the first two characters and scans only the terms that share them, so an error in those
// two is not found. One edit changes the length by at most one, hence the length window. The
// caller passes only a-z text, which makes characters, UTF-16 units and bytes count the same here.
// The casts are needed because the bounds are passed as strings, and SQLite orders every integer
// below every text.
QStringList nearMisses(const QString& t, const DictionarySource& source) {
    const QString prefix = t.left(2);
    const QByteArray query = t.toUtf8();
    QStringList kept;
    // The statement ends at the sixth match: the rows after it are never read.
    source.main().runWhile(
        "SELECT term, spelling FROM dictionary\n"
        "WHERE term >= ? AND term < ?\n"
        "AND length(term) BETWEEN CAST(? AS INTEGER) AND CAST(? AS INTEGER)\n"
        "LIMIT 7000",
        {prefix, upperBound(prefix), QString::number(t.size() - 1), QString::number(t.size() + 1)},
        [&](const DictionaryRow& row) {
            if (isOneEdit(query, row.text(0).toUtf8()))
                kept.append(row.text(1));
            return kept.size() < nearMissLimit;
        });
    return kept;
}

} // namespace

// A dictionary entry without a definition does not end the search at any step; the next reading is
// tried instead.
WordLookup answer(const QString& k, const DictionarySource& source) {
    // 1. The key as it stands.
    if (std::optional<VocabularyEntry> exact = source.entry(k); exact && exact->hasDefinition())
        return withEntry(*exact);

    // 2. Quotes, stops and brackets off both ends.
    const QString t = trimEnglish(k);
    // A key made only of trimmed characters ends here with neither entry nor suggestions. Going on
    // with an empty text would make the prefix range of step 8 cover the whole dictionary.
    if (t.isEmpty())
        return {};

    // 3. The trimmed text, its hyphen/space swap, and without hyphens.
    QSet<QString> tried{k};
    QString withoutHyphens = t;
    withoutHyphens.remove(QLatin1Char('-'));
    // For "e-mail" the variants are "e-mail", "e mail" and "email". The first is skipped when
    // trimming changed nothing, because step 1 has already looked it up.
    for (const QString& variant : {t, swappedForm(t), withoutHyphens}) {
        if (tried.contains(variant))
            continue;
        tried.insert(variant);
        if (std::optional<VocabularyEntry> found = source.entry(variant);
            found && found->hasDefinition())
            return withEntry(*found);
    }

    // 4. A listed inflected or variant form with a single base.
    QStringList bases;
    source.main().run("SELECT base FROM forms WHERE form IN (?, ?) ORDER BY base", {k, t},
                      [&](const DictionaryRow& row) { bases.append(row.text(0)); });
    // Both `k` and `t` may list the same base, so distinct bases are counted, not rows. If
    // "leaves" were listed under "leaf" and "leave", neither would answer and both would become
    // suggestions. A single base without a definition also stays in `bases` and so still blocks
    // the stem answer below.
    if (!bases.isEmpty() && QSet<QString>(bases.begin(), bases.end()).size() == 1) {
        if (std::optional<VocabularyEntry> base = source.entry(bases.first());
            base && base->hasDefinition())
            return withEntry(*base);
    }

    // 5. A word CC-CEDICT knows: its Chinese headwords.
    QString spelling;
    QStringList headwords;
    source.fromCEDICT("SELECT spelling, simplified FROM cedict WHERE term IN (?1, ?2)\n"
                      "GROUP BY simplified ORDER BY min(rank), length(simplified), simplified "
                      "LIMIT 12",
                      {k, t}, [&](const DictionaryRow& row) {
                          // The rows come best rank first, so the entry takes the spelling of its
                          // best-ranked headword.
                          if (headwords.isEmpty())
                              spelling = row.text(0);
                          headwords.append(row.text(1));
                      });
    if (!headwords.isEmpty()) {
        VocabularyEntry entry;
        entry.word = spelling;
        entry.chinese = headwords.join(QChar(0xFF1B));
        entry.cedictMatch = entry.chinese;
        return withEntry(entry);
    }

    // 6, 7. Stems: one defined stem answers, unless a base was listed.
    QList<VocabularyEntry> stemEntries;
    for (const QString& stem : possibleStems(t)) {
        if (tried.contains(stem))
            continue;
        tried.insert(stem);
        if (std::optional<VocabularyEntry> found = source.entry(stem);
            found && found->hasDefinition())
            stemEntries.append(*found);
    }
    // "hopping" can reach "hop" alone, but "hoping" yields both "hop" and "hope"; when both are
    // defined the choice is ambiguous and they are only suggested.
    if (bases.isEmpty() && stemEntries.size() == 1)
        return withEntry(stemEntries.first());

    // 8. Words that begin with the text.
    QStringList prefixed;
    source.main().run("SELECT spelling FROM dictionary WHERE term >= ? AND term < ? "
                      "ORDER BY term LIMIT 8",
                      {t, upperBound(t)},
                      [&](const DictionaryRow& row) { prefixed.append(row.text(0)); });

    // 9. Near misses, only for a plain misspelling with few prefix matches.
    QStringList near;
    if (bases.isEmpty() && stemEntries.isEmpty() && prefixed.size() <= 2 && t.size() >= 4 &&
        t.size() <= 28 && isLowercaseAscii(t))
        near = nearMisses(t, source);

    // 10. Suggestions, first of each, at most 12.
    QStringList candidates = bases;
    for (const VocabularyEntry& entry : stemEntries)
        candidates.append(entry.word);
    candidates += near;
    candidates += prefixed;
    WordLookup answer;
    for (const QString& candidate : candidates) {
        if (answer.suggestions.size() == maximumSuggestions)
            break;
        if (!answer.suggestions.contains(candidate))
            answer.suggestions.append(candidate);
    }
    return answer;
}

} // namespace parvane::EnglishLookup
