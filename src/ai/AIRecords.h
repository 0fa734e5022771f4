#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace parvane {

/// One chat message of an AI request: {"role": "system" | "user" | "assistant", "content"}.
struct AIMessage {
    QString role;
    QString content;

    QJsonObject toJson() const;
    bool operator==(const AIMessage&) const = default;
};

/// The JSON body of both streamed AI requests: {"messages", "json_mode", "web", "kind"}.
struct ChatRequest {
    QList<AIMessage> messages;
    bool json_mode = false;
    bool web = false;
    QString kind; ///< "summary" or "chat"

    QByteArray encode() const;
};

/// One event of the summary stream. Every key may be missing or null; a value of another type
/// makes the whole event undecodable.
struct SummaryEvent {
    std::optional<QString> stage; ///< "reading", "merging", "retry"; else generating
    std::optional<qint64> completed;
    std::optional<qint64> total;
    std::optional<bool> done;
    std::optional<QString> content; ///< on the final event: the report as JSON text
    std::optional<QString> error;   ///< the service gave up: a catalog key or a message

    static std::optional<SummaryEvent> decode(QByteArrayView json);
};

/// One web source named by the follow-up stream; both keys required.
struct StreamCitation {
    QString url;
    QString title;
};

/// One event of the follow-up stream, with the optionality rules of `SummaryEvent`.
struct StreamEvent {
    std::optional<QString> delta;
    std::optional<bool> done;
    std::optional<QString> error;
    std::optional<QList<StreamCitation>> citations;

    static std::optional<StreamEvent> decode(QByteArrayView json);
};

/// The reply of "ai/status": whether an AI service is configured and usable, and whether it
/// can search the web. Both keys required; others ignored.
struct AIStatus {
    bool available = false;
    bool web = false;

    static std::optional<AIStatus> fromJson(const QJsonValue& value);
    bool operator==(const AIStatus&) const = default;
};

} // namespace parvane
