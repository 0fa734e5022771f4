#pragma once

#include "ServiceSim.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace parvane::sim {

/// The simulator's AI service: GET "ai/status", and the streamed POST "ai/summary/stream" and
/// "ai/chat/stream" ("data:" lines of JSON events), all behind a bearer token. The summary is
/// made from the transcript it receives (the first sentences of each lesson, and what it says
/// about homework), and a follow-up answer from the question and the transcript, in the
/// language the request asks for. How the streams are cut, paced and broken is set with
/// `setShape`, so tests can reach every path of the client.
class AISim {
public:
    using TokenCheck = std::function<QString(const QString& token)>;

    /// How the following streamed replies are made.
    struct Shape {
        enum class Fault {
            none,
            cutMidLine, ///< the connection closes in the middle of the final event
            noFinal,    ///< the stream ends properly but without its final event
            malformed,  ///< undecodable and foreign lines come before the real events
            errorEvent, ///< the last event carries "error" with `error`
        };
        int status = 200; ///< a status outside 200–299 sends {"detail": detail} instead
        QString detail = QStringLiteral("AI 服务暂时不可用。");
        int pieceBytes = 0; ///< 0: one piece per event line; else the body in pieces this long
        int delayMs = 0;    ///< wait before each piece
        Fault fault = Fault::none;
        QString error = QStringLiteral("AI 服务暂时不可用。");
        bool retryStage = false; ///< a summary reports "retry" before its final event
        int trailingEvents = 0;  ///< events sent after the final one (each after `delayMs`)
        QByteArray lineBreak = "\n";
    };

    /// Installs the endpoints on `sim`, which must outlive the routes' use.
    AISim(ServiceSim& sim, TokenCheck accountOf);

    void setStatus(bool available, bool web) {
        available_ = available;
        web_ = web;
    }
    void setShape(const Shape& shape) { shape_ = shape; }
    const Shape& shape() const { return shape_; }
    /// Transcript characters per unit the summary reads ("reading" k / n); a transcript of at
    /// most one unit is summarised without stages of reading and merging.
    void setUnitCharacters(int characters) { unitCharacters_ = characters; }
    /// Characters per "delta" event of a follow-up answer.
    void setDeltaCharacters(int characters) { deltaCharacters_ = characters; }

    /// The report the simulator makes of a transcript, in "zh-Hans", "zh-Hant" or "en-GB".
    static QJsonObject summarize(const QString& transcript, const QString& language);
    /// The answer the simulator gives to a question about a transcript.
    static QString answer(const QString& question, const QString& transcript,
                          const QString& language);
    /// The sentences of a text: cut after . ! ? 。！？ and at line ends, trimmed, none empty.
    static QStringList sentences(const QString& text);

    /// The event lines (without line breaks) of a summary or a follow-up reply to `request`.
    std::vector<QByteArray> summaryEvents(const SimRequest& request) const;
    std::vector<QByteArray> chatEvents(const SimRequest& request) const;

private:
    SimReply stream(const SimRequest& request, std::vector<QByteArray> events, bool summary) const;
    SimReply refuse(const SimRequest& request) const;

    TokenCheck accountOf_;
    bool available_ = true;
    bool web_ = true;
    Shape shape_;
    int unitCharacters_ = 4000;
    int deltaCharacters_ = 20;
};

} // namespace parvane::sim
