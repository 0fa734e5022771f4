#pragma once

#include <QString>

namespace parvane {

/// Why a dictionary lookup ended without an answer. Four kinds, the distinctions a caller acts
/// on: cancelled (report nothing), missing file, unreadable file, damaged file.
struct DictionaryError {
    enum class Kind { cancelled, missing, unreadable, corrupt };
    Kind kind = Kind::unreadable;

    bool operator==(const DictionaryError&) const = default;

    /// The text shown to the user, in the interface language of the moment it is asked for.
    QString description() const;
};

} // namespace parvane
