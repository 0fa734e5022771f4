#pragma once

#include "dictionary/DictionaryConnection.h"
#include "dictionary/DictionaryRecords.h"

#include <optional>

namespace parvane {

/// What both lookup paths read through during one lookup: the open main database, the
/// CC-CEDICT file beside it, and the entry of one term.
class DictionarySource {
public:
    DictionarySource(const DictionaryConnection& main, QString cedictPath)
        : main_(main), cedictPath_(std::move(cedictPath)) {}

    const DictionaryConnection& main() const { return main_; }

    /// Runs one statement on the CC-CEDICT database, opened for this statement alone; no rows
    /// when the file does not exist.
    void fromCEDICT(const char* sql, const QStringList& values,
                    const std::function<void(const DictionaryRow&)>& read) const;

    /// The entry of one term from its dictionary row and senses; none when it has neither.
    std::optional<VocabularyEntry> entry(const QString& term) const;

private:
    const DictionaryConnection& main_;
    QString cedictPath_;
};

} // namespace parvane
