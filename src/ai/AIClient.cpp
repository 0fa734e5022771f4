/*
 * Talks to the AI service in coroutines: a streamed summary, a streamed follow-up answer and a
 * plain status query. Both streams go through `openStream`, which adds the session token, then
 * check the HTTP status and read events with `nextEvent` until one marks the end. Cancellation is
 * checked right after the waits on the token, the connection and its data, before their result is
 * looked at, so a cancelled request reports that and not an error the cancelling caused. Failures
 * come back as `AIError` values.
 */
#include "ai/AIClient.h"

#include "account/AccountAPI.h"
#include "account/AccountToken.h"
#include "account/ServiceConfig.h"
#include "ai/AIConnection.h"
#include "ai/AIPrompts.h"
#include "ai/InlineMarkdown.h"
#include "platform/Clock.h"
#include "records/RecordJson.h"

#include <QTextBoundaryFinder>

namespace parvane {
namespace {

using namespace std::chrono_literals;

// The first bytes of a summary failure body that are looked at.
constexpr qsizetype failureBodyLimit = 12000;

// Good only for comparing with `stopAfter`, not as a true length: a short text returns its UTF-16
// size, and a long one is counted no further than one past the limit. With a limit of 3, ten plain
// letters give 4. An emoji made of several units counts once.
qsizetype perceivedLength(const QString& text, qsizetype stopAfter) {
    // Never more characters than UTF-16 units, so short texts need no counting.
    if (text.size() <= stopAfter)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0 && count <= stopAfter)
        ++count;
    return count;
}

// An empty stored token counts as not being signed in.
QCoro::Task<AIResult<QString>> sessionToken() {
    std::optional<QString> token = co_await AccountToken::read();
    if (!token || token->isEmpty())
        co_return AIError::notSignedIn();
    co_return *token;
}

// Sends a streamed request with the session token, read now, and waits for the reply's status.
QCoro::Task<AIResult<std::unique_ptr<AIConnection>>> openStream(AIStreamRequest request) {
    const CancellationToken cancel = request.cancel;
    AIResult<QString> token = co_await sessionToken();
    if (cancel.isCancelled())
        co_return AIError::cancelled();
    if (!token)
        co_return token.error();
    request.token = *token;
    // A refusal by the service still counts as opened here. The HTTP status is left to the
    // callers, which word it differently.
    AIResult<std::unique_ptr<AIConnection>> opened = co_await AIConnection::open(request);
    if (cancel.isCancelled())
        co_return AIError::cancelled();
    co_return std::move(opened);
}

// The text of the stream's next event line, passing over every other line. A stream that ends
// before the caller's final event fails with `invalidResponse`: what came until then may be cut
// short and is never taken as complete.
QCoro::Task<AIResult<QByteArray>> nextEventData(AIConnection& connection,
                                                CancellationToken cancel) {
    while (true) {
        AIResult<std::optional<QByteArray>> line = co_await connection.nextLine();
        if (cancel.isCancelled())
            co_return AIError::cancelled();
        // Two levels to tell apart: a failed result is a read error, while a good result without a
        // line means the stream has ended.
        if (!line)
            co_return line.error();
        if (!*line)
            co_return AIError::invalidResponse();
        const std::optional<QByteArrayView> data = EventLineReader::dataOf(**line);
        if (!data)
            continue;
        // The event's text, cut out of the line in place.
        QByteArray& text = **line;
        // The view points into the line, so its offset is taken before the line changes. The tail
        // goes first, which keeps that offset valid: for 2 bytes starting at 6, the line is cut to
        // 8 bytes and then loses its first 6.
        const qsizetype from = data->data() - text.constData();
        text.truncate(from + data->size());
        text.remove(0, from);
        co_return std::move(text);
    }
}

// The stream's next event that decodes as `Event`, passing over lines that do not. An event
// that carries an error ends the reading with that error, worded by `word`.
template <typename Event>
QCoro::Task<AIResult<Event>> nextEvent(AIConnection& connection, CancellationToken cancel,
                                       QString (*word)(const QString&)) {
    while (true) {
        AIResult<QByteArray> data = co_await nextEventData(connection, cancel);
        if (!data)
            co_return data.error();
        std::optional<Event> event = Event::decode(*data);
        if (!event)
            continue;
        // Checked before the event is handed over, so callers never see one with an error, even if
        // it also carries text or a final mark.
        if (event->error)
            co_return AIError::message(word(*event->error));
        co_return std::move(*event);
    }
}

// A summary's error text is one the catalog may know; a follow-up's is shown as it came.
QString catalogWording(const QString& text) {
    return LL(text);
}
QString asItCame(const QString& text) {
    return text;
}

// Uses the reply's `detail` when it is a string. A body that is not a JSON object, or whose
// `detail` has another type, gets the general sentence.
QString summaryFailureText(const QByteArray& body) {
    const std::optional<QJsonValue> json = AccountAPI::parseJson(body);
    if (json && json->isObject()) {
        const QJsonValue detail = json->toObject().value(QLatin1String("detail"));
        if (detail.isString())
            return LL(detail.toString());
    }
    return A(QStringLiteral("摘要服务暂时不可用，请稍后重试。"),
             QStringLiteral("Summary service is unavailable. Try again later."));
}

} // namespace

// A configured number serves every request; the fallback, which each caller chooses for its own
// request, counts only when none is configured.
QString AIClient::buildNumber(const QString& fallback) {
    const QString configured = ServiceConfig::current().buildNumber;
    return configured.isEmpty() ? fallback : configured;
}

// A missing or unknown stage gets the general wording at the end, so a stage added by the service
// still shows something sensible. For "reading" with 2 of 5 done the text ends in "2 / 5", and
// absent counts show as 0.
QString AIClient::progressText(const SummaryEvent& event) {
    const QString stage = event.stage.value_or(QString());
    if (stage == QLatin1String("reading"))
        return A(QStringLiteral("正在整理长记录："),
                 QStringLiteral("Organising the transcript: ")) +
               QString::number(event.completed.value_or(0)) + QStringLiteral(" / ") +
               QString::number(event.total.value_or(0));
    if (stage == QLatin1String("merging"))
        return A(QStringLiteral("正在合并各段重点与作业…"),
                 QStringLiteral("Combining key points and assignments…"));
    if (stage == QLatin1String("retry"))
        return A(QStringLiteral("正在补全摘要报告…"),
                 QStringLiteral("Completing the summary report…"));
    return A(QStringLiteral("正在生成完整摘要…"),
             QStringLiteral("Generating the complete summary…"));
}

// Keeps the order of the sources and drops those whose address is not a web address. A source
// without a title shows its address instead.
QList<FollowUpCitation> AIClient::citations(const QList<StreamCitation>& sources) {
    QList<FollowUpCitation> kept;
    for (const StreamCitation& source : sources) {
        if (!InlineMarkdown::isWebAddress(source.url))
            continue;
        kept.append(
            FollowUpCitation{source.url, source.title.isEmpty() ? source.url : source.title});
    }
    return kept;
}

// The parameters are taken by value because the coroutine outlives the call: its frame keeps its
// own copies while it waits.
QCoro::Task<AIResult<SummaryReport>> AIClient::summarize(QString transcript,
                                                         InterfaceLanguage language,
                                                         Progress onProgress,
                                                         CancellationToken cancel) {
    // Tested before anything is sent, so a record that is too long costs no request. One of
    // exactly the limit still passes.
    if (perceivedLength(transcript, summaryLimit) > summaryLimit)
        co_return AIError::message(
            A(QStringLiteral(
                  "这份记录超过摘要篇幅上限，请按课程或日期分开生成。原文仍完整保存在本机。"),
              QStringLiteral("This record exceeds the summary length limit. Summarise individual "
                             "lessons or dates. Your full transcript remains on this computer.")));
    AIStreamRequest request;
    request.path = QStringLiteral("ai/summary/stream");
    request.body = AIPrompts::summary(transcript, language).encode();
    request.buildNumber = buildNumber(QStringLiteral("79"));
    request.idleTimeout = 120s;
    request.totalTimeout = 1200s;
    request.privateSession = true;
    request.cancel = cancel;
    AIResult<std::unique_ptr<AIConnection>> opened = co_await openStream(request);
    if (!opened)
        co_return opened.error();
    // The frame owns the connection from here, so each early return below also lets go of it.
    std::unique_ptr<AIConnection> connection = std::move(*opened);

    const int status = connection->status();
    if (status < 200 || status > 299) {
        const qsizetype limit = failureBodyLimit;
        AIResult<QByteArray> body = co_await connection->readBody(limit);
        if (cancel.isCancelled())
            co_return AIError::cancelled();
        if (!body)
            co_return body.error();
        co_return AIError::message(summaryFailureText(*body));
    }

    std::optional<QString> content;
    while (!content) {
        AIResult<SummaryEvent> event =
            co_await nextEvent<SummaryEvent>(*connection, cancel, catalogWording);
        if (!event)
            co_return event.error();
        // Only an event with both the final mark and the content ends the loop. A final mark alone
        // is treated as progress, and if the stream then ends, `nextEvent` fails with
        // `invalidResponse`.
        if (event->done.value_or(false) && event->content) {
            content = event->content;
            break;
        }
        if (onProgress)
            onProgress(progressText(*event));
    }
    // The rest of the reply is not read: closing the connection here.
    connection.reset();

    // The content is itself JSON text carried inside the event's JSON, so it is parsed a second
    // time. A report that parses but is not complete is refused as a whole.
    const std::optional<QJsonObject> object = RecordJson::parseObject(content->toUtf8());
    std::optional<SummaryReport> report = object ? SummaryReport::fromJson(*object) : std::nullopt;
    if (!report || !report->isComplete())
        co_return AIError::invalidResponse();
    co_return std::move(*report);
}

// Each piece of text goes to `onDelta` as it arrives and is also collected for the finished turn.
// A failure can still follow, so a caller may have shown text for which it gets an error and no
// turn.
QCoro::Task<AIResult<FollowUpTurn>>
AIClient::followUpStream(FollowUpQuestion question, Delta onDelta, CancellationToken cancel) {
    AIStreamRequest request;
    request.path = QStringLiteral("ai/chat/stream");
    request.body = AIPrompts::followUp(question.question, question.transcript, question.report,
                                       question.turns, question.webSearch, question.language)
                       .encode();
    request.buildNumber = buildNumber(QStringLiteral("47"));
    // Unlike the summary, this request sets no total timeout and leaves that field at its default.
    request.idleTimeout = 170s;
    request.cancel = cancel;
    AIResult<std::unique_ptr<AIConnection>> opened = co_await openStream(request);
    if (!opened)
        co_return opened.error();
    std::unique_ptr<AIConnection> connection = std::move(*opened);

    const int status = connection->status();
    // The two special statuses come before the range check, which would otherwise catch them with
    // the general wording.
    if (status == 429)
        co_return AIError::tooMany();
    if (status == 503)
        co_return AIError::message(
            A(QStringLiteral("AI 摘要暂不可用。"), QStringLiteral("AI is unavailable.")));
    if (status < 200 || status > 299)
        co_return AIError::message(A(QStringLiteral("AI 服务暂时不可用。"),
                                     QStringLiteral("AI is temporarily unavailable.")));

    QString answer;
    std::optional<QList<FollowUpCitation>> sources;
    while (!sources) {
        AIResult<StreamEvent> event =
            co_await nextEvent<StreamEvent>(*connection, cancel, asItCame);
        if (!event)
            co_return event.error();
        // The text is taken before the final mark is looked at, so a last event that carries both
        // loses nothing.
        if (event->delta && !event->delta->isEmpty()) {
            answer += *event->delta;
            if (onDelta)
                onDelta(*event->delta);
        }
        // Setting `sources` is what ends the loop. An answer without citations stores an empty
        // list, which ends it just as well.
        if (event->done.value_or(false))
            sources = citations(event->citations.value_or(QList<StreamCitation>{}));
    }
    connection.reset();

    // Trimming serves this test alone; the turn keeps the answer with its spacing as received.
    if (answer.trimmed().isEmpty())
        co_return AIError::invalidResponse();
    FollowUpTurn turn;
    turn.id = QUuid::createUuid();
    turn.question = question.question;
    turn.answer = answer;
    turn.citations = std::move(*sources);
    // The time is taken when the answer is complete, not when the question was asked.
    turn.sentAt = Clock::current()->now();
    co_return turn;
}

QCoro::Task<AIResult<AIStatus>> AIClient::status(CancellationToken cancel) {
    AIResult<QString> token = co_await sessionToken();
    if (cancel.isCancelled())
        co_return AIError::cancelled();
    if (!token)
        co_return token.error();
    // The arguments are named locals so that they live in the coroutine's frame and outlast the
    // wait for the reply.
    const QString path = QStringLiteral("ai/status");
    const QByteArray method = "GET";
    const std::optional<QString> bearer = *token;
    const std::optional<QJsonObject> body;
    ServiceResult<AIStatus> reply =
        co_await AccountAPI::request<AIStatus>(path, method, bearer, body, cancel);
    if (cancel.isCancelled())
        co_return AIError::cancelled();
    // An account service failure is wrapped as it is, so its own error stays available to the
    // caller.
    if (!reply)
        co_return AIError::service(reply.error());
    co_return reply.value();
}

} // namespace parvane
