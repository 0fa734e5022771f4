#pragma once

#include "ai/AIError.h"
#include "ai/AIRecords.h"
#include "platform/CancellationToken.h"
#include "records/FollowUpTurn.h"
#include "records/SummaryReport.h"
#include "workspace/InterfaceText.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace parvane {

/// One follow-up question about a summary report, with what the service needs to answer it.
struct FollowUpQuestion {
    QString question;
    QString transcript; ///< the text the report was made from
    SummaryReport report;
    QList<FollowUpTurn> turns; ///< earlier turns, oldest first
    bool webSearch = false;
    InterfaceLanguage language = currentInterfaceLanguage();
};

/// The client of the service's streamed AI endpoints. It holds no state: any number of calls
/// may run at once. Calls run on the calling thread (the main thread in the application),
/// which needs an event loop; their callbacks are called there, synchronously, in the order of
/// the service's events, and never after the call was cancelled. Every call reads the session
/// token again; a cancelled call ends with `AIError::cancelled()`, which callers do not show.
class AIClient {
public:
    using Progress = std::function<void(const QString& text)>;
    using Delta = std::function<void(const QString& piece)>;

    /// The longest transcript a summary takes, in user-perceived characters.
    static constexpr qsizetype summaryLimit = 200000;

    /// Turns a transcript into a checked report. A transcript over the limit fails at once
    /// with the length-limit text (nothing sent, the token not read). Otherwise posts the
    /// summary request on a connection of its own (closed on every way out), calls
    /// `onProgress` with the text of each stage the service reports, and decodes the final
    /// event's content as a complete `SummaryReport`.
    static QCoro::Task<AIResult<SummaryReport>> summarize(QString transcript,
                                                          InterfaceLanguage language,
                                                          Progress onProgress = {},
                                                          CancellationToken cancel = {});

    /// Answers a follow-up question: hands each non-empty piece of the answer to `onDelta` as
    /// it arrives and gives the finished turn (new id, the question, the pieces joined, the
    /// web sources with an http or https address, `sentAt` now). A stream that ends without its
    /// final event fails with `invalidResponse`, whatever it sent before. The caller stores
    /// the turn.
    static QCoro::Task<AIResult<FollowUpTurn>>
    followUpStream(FollowUpQuestion question, Delta onDelta, CancellationToken cancel = {});

    /// Whether the service offers AI now (GET "ai/status" with the session token).
    static QCoro::Task<AIResult<AIStatus>> status(CancellationToken cancel = {});

    /// The progress text of a summary event, in the interface language of now.
    static QString progressText(const SummaryEvent& event);
    /// The sources of a final event worth listing: those whose address is http or https, in
    /// the service's order; an empty title becomes the address.
    static QList<FollowUpCitation> citations(const QList<StreamCitation>& sources);
    /// The build number sent as "X-Parvane-Build": the build's, else `fallback`.
    static QString buildNumber(const QString& fallback);
};

} // namespace parvane
