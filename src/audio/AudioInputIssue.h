#pragma once

#include <QString>
#include <cstdint>

namespace parvane {

/// An error of the capture layer. Its text is chosen when it is described, in the interface
/// language of that moment.
class AudioInputIssue {
public:
    enum class Kind { system, unavailable, device };

    /// The computer's sound cannot be captured; `code` is the sound server's error code.
    static AudioInputIssue system(int32_t code) { return AudioInputIssue(Kind::system, code); }
    /// No audio source is selected.
    static AudioInputIssue unavailable() { return AudioInputIssue(Kind::unavailable); }
    /// The chosen microphone is not present.
    static AudioInputIssue device() { return AudioInputIssue(Kind::device); }

    Kind kind() const { return kind_; }
    int32_t code() const { return code_; }
    QString description() const;

    bool operator==(const AudioInputIssue&) const = default;

private:
    explicit AudioInputIssue(Kind kind, int32_t code = 0) : kind_(kind), code_(code) {}
    Kind kind_;
    int32_t code_;
};

} // namespace parvane
