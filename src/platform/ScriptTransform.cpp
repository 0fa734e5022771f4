/*
 * Converts text with ICU transliterators kept in a process-wide map. apply() fetches the entry for
 * its identifier, created on first use under the map's lock, then converts a copy of the text
 * under that entry's own lock, so conversions with different identifiers do not wait for each
 * other.
 */
#include "platform/ScriptTransform.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace parvane::ScriptTransform {
namespace {

struct Entry {
    std::mutex mutex;
    std::unique_ptr<icu::Transliterator> transliterator;
};

Entry* entryFor(const char* identifier) {
    static std::mutex registryMutex;
    static std::map<std::string, std::unique_ptr<Entry>> entries;
    std::lock_guard lock(registryMutex);
    auto& slot = entries[identifier];
    if (!slot) {
        slot = std::make_unique<Entry>();
        UErrorCode status = U_ZERO_ERROR;
        slot->transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8(identifier), UTRANS_FORWARD, status));
        // The entry stays in the map with a null transliterator, so later calls return none
        // without trying again.
        if (U_FAILURE(status))
            slot->transliterator.reset();
    }
    // Valid after the lock is released, since entries are never erased.
    return slot.get();
}

} // namespace

std::optional<QString> apply(const QString& text, const char* identifier) {
    Entry* entry = entryFor(identifier);
    if (!entry->transliterator)
        return std::nullopt;
    icu::UnicodeString value(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    {
        std::lock_guard lock(entry->mutex);
        entry->transliterator->transliterate(value);
    }
    if (value.isBogus())
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(value.getBuffer()), value.length());
}

} // namespace parvane::ScriptTransform
