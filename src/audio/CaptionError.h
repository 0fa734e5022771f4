#pragma once

#include <QString>
#include <variant>

namespace parvane {

/// The error of the capture and recognition paths. Its text is chosen when it is described,
/// in the interface language of that moment.
class CaptionError {
public:
    enum class Kind { message, microphone, speech, format };

    static CaptionError message(QString text) {
        return CaptionError(Kind::message, std::move(text));
    }
    static CaptionError microphone() { return CaptionError(Kind::microphone); }
    static CaptionError speech() { return CaptionError(Kind::speech); }
    static CaptionError format() { return CaptionError(Kind::format); }

    Kind kind() const { return kind_; }
    /// A `message` error's own text unchanged; the fixed texts looked up now.
    QString description() const;

    bool operator==(const CaptionError&) const = default;

private:
    explicit CaptionError(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    QString text_;
};

} // namespace parvane
