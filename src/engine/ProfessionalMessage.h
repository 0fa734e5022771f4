#pragma once

#include <QString>
#include <optional>

namespace parvane {

/// One decoded message of the interpretation relay. Plain value; any thread.
struct ProfessionalMessage {
    /// The message type, by the wire value of "t".
    enum class Kind { ready, src, dst, error, done };

    Kind kind = Kind::ready;
    /// For src/dst: the segment text so far on that side; for error: the failure text.
    QString text;
    /// The text of this side will not change any more.
    bool isFinal = false;
    /// Segment start and end in milliseconds after the relay session began; 0 when absent.
    qint64 start = 0;
    qint64 end = 0;
    /// The relay's segment number, when the message carries one.
    std::optional<qint64> segmentKey;
    /// Language codes the relay confirms (in "ready") or reports.
    std::optional<QString> sourceLanguage;
    std::optional<QString> targetLanguage;

    /// "ready", "src", "dst", "error" or "done".
    static QString rawValue(Kind kind);
    /// The kind named exactly (case-sensitive) by `raw`, or none.
    static std::optional<Kind> kindFromRaw(const QString& raw);

    /// A relay message decoded from one JSON text.
    struct Decoded;
    /// Decodes one incoming text. Texts that are not a JSON object, or whose "t" is not a
    /// string naming a kind, give none (they are dropped). For "error" only "message" is read:
    /// the message's text is it, or the interface text for an interrupted session when absent,
    /// and `closeReason` carries it only when the relay sent one.
    static std::optional<Decoded> decode(const QByteArray& utf8Json);

    bool operator==(const ProfessionalMessage&) const = default;
};

struct ProfessionalMessage::Decoded {
    ProfessionalMessage message;
    std::optional<QString> closeReason; ///< set for "error" with a "message" string
};

} // namespace parvane
