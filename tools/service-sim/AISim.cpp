/*
 * Plays the service's AI endpoints without a model, building each summary and chat answer by fixed
 * rules from sentences of the transcript it is sent. A POST first passes refuse; then
 * summaryEvents or chatEvents prepares the complete list of "data:" lines, and stream adds line
 * breaks, applies the chosen fault and cuts the result into timed chunks. `shape_` is shared by
 * refusal, events and streaming, and is read anew for each request. The last event of a list must
 * be the final one, because the faults in stream remove or replace it. The route handlers keep
 * `this`, so the object must live as long as they can be called.
 */
#include "AISim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace parvane::sim {
namespace {

// Adds no line break, since stream appends the one set in `shape_`. Compact JSON escapes newlines
// inside strings, so an event is a single line.
QByteArray event(const QJsonObject& object) {
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The language a request asks for, from the output-language sentence of its instructions.
QString languageOf(const QJsonArray& messages) {
    // Only the first message is looked at. An empty list yields an undefined value and so an empty
    // string, which ends in the English default.
    const QString system = messages.at(0).toObject().value(QLatin1String("content")).toString();
    if (system.contains(QLatin1String("Traditional Chinese (zh-Hant")))
        return QStringLiteral("zh-Hant");
    if (system.contains(QLatin1String("Simplified Chinese (zh-Hans")))
        return QStringLiteral("zh-Hans");
    return QStringLiteral("en-GB");
}

// Takes the texts in the order simplified, traditional, English; any other language code gets the
// English one.
QString pick(const QString& language, const QString& simplified, const QString& traditional,
             const QString& english) {
    if (language == QLatin1String("zh-Hans"))
        return simplified;
    if (language == QLatin1String("zh-Hant"))
        return traditional;
    return english;
}

bool mentionsTasks(const QString& sentence) {
    // Matches anywhere in the sentence and in any case, also within a longer word, so "Pages 4 to
    // 6" counts as a task. The expression is static and so is built once.
    static const QRegularExpression tasks(
        QStringLiteral("homework|assignment|due|deadline|page|submit|作业|作業|截止|提交|页|頁"),
        QRegularExpression::CaseInsensitiveOption);
    return sentence.contains(tasks);
}

// Chinese has no spaces between words, so each Han character counts as a word, after all the Latin
// ones. "What is 光合?" gives "what", "光", "合"; "is" is shorter than three characters and is left
// out. Repeats are kept.
QStringList wordsOf(const QString& text) {
    QStringList words;
    static const QRegularExpression latin(QStringLiteral("[A-Za-z0-9]{3,}"));
    for (auto it = latin.globalMatch(text); it.hasNext();)
        words.append(it.next().captured().toLower());
    for (QChar c : text)
        if (c.script() == QChar::Script_Han)
            words.append(QString(c));
    return words;
}

// An empty name means that no header line was recognised; summarize then puts a general word in
// its place.
struct Lesson {
    QString name;
    QStringList sentences;
};

// Lessons as the client's transcript text lays them out: blocks split by a blank line, each a
// header line ("name · time span") and the spoken text. Text in another shape is one lesson.
QList<Lesson> lessonsOf(const QString& transcript) {
    QList<Lesson> lessons;
    // Empty parts are skipped, so an empty transcript gives no lessons at all, a case summarize
    // and answer both handle.
    const QStringList blocks =
        transcript.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")), Qt::SkipEmptyParts);
    for (const QString& block : blocks) {
        const qsizetype lineEnd = block.indexOf(QLatin1Char('\n'));
        const QString header = lineEnd < 0 ? block : block.left(lineEnd);
        // "Biology · 09:00" as a first line gives the name "Biology", and the text starts on the
        // next line. Without the separator, or with nothing before it, the first line is kept as
        // spoken text. A header with no line after it makes a lesson without sentences.
        const qsizetype dot = header.indexOf(QStringLiteral(" · "));
        Lesson lesson;
        if (dot > 0) {
            lesson.name = header.left(dot).trimmed();
            lesson.sentences = AISim::sentences(lineEnd < 0 ? QString() : block.mid(lineEnd + 1));
        } else {
            lesson.sentences = AISim::sentences(block);
        }
        lessons.append(lesson);
    }
    return lessons;
}

} // namespace

AISim::AISim(ServiceSim& sim, TokenCheck accountOf) : accountOf_(std::move(accountOf)) {
    sim.route("GET", QStringLiteral("ai/status"), [this](SimRequest& request) {
        if (accountOf_(request.bearer()).isEmpty())
            return SimReply::detail(401, QStringLiteral("Not authenticated"));
        return SimReply::json(200, QJsonObject{{QStringLiteral("available"), available_},
                                               {QStringLiteral("web"), web_}});
    });
    sim.route("POST", QStringLiteral("ai/summary/stream"), [this](SimRequest& request) {
        // Status 200 from refuse means "carry on": that reply is dropped and the stream is sent in
        // its place.
        if (SimReply refused = refuse(request); refused.status != 200)
            return refused;
        return stream(request, summaryEvents(request), true);
    });
    sim.route("POST", QStringLiteral("ai/chat/stream"), [this](SimRequest& request) {
        if (SimReply refused = refuse(request); refused.status != 200)
            return refused;
        return stream(request, chatEvents(request), false);
    });
}

// The order decides which error a client sees: a request without a valid token gets 401 even while
// the AI is unavailable, and the status set in `shape_` comes before the check of the body. A body
// that is not an object has no messages array and gets 422.
SimReply AISim::refuse(const SimRequest& request) const {
    if (accountOf_(request.bearer()).isEmpty())
        return SimReply::detail(401, QStringLiteral("Not authenticated"));
    if (!available_)
        return SimReply::detail(503, QStringLiteral("AI 摘要暂不可用。"));
    if (shape_.status < 200 || shape_.status > 299)
        return SimReply::detail(shape_.status, shape_.detail);
    const QJsonObject body = request.json().toObject();
    if (!body.value(QLatin1String("messages")).isArray())
        return SimReply::detail(422, QStringLiteral("请求内容无效。"));
    return SimReply::json(200, QJsonObject{});
}

// Splits at line ends and at closing marks, keeping the mark with its sentence. "It is 3.5 cm.
// 好。走吧" gives "It is 3.5 cm.", "好。" and "走吧".
QStringList AISim::sentences(const QString& text) {
    QStringList found;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            if (!current.trimmed().isEmpty())
                found.append(current.trimmed());
            current.clear();
            continue;
        }
        current += c;
        // The Chinese marks 。！？ end a sentence at once, as no space follows them. The Latin ones
        // need white space or the end of the text after them, so the point in "3.5" does not
        // split.
        const bool fullStop = c == QChar(0x3002) || c == QChar(0xFF01) || c == QChar(0xFF1F);
        const bool latinStop =
            (c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?')) &&
            (i + 1 >= text.size() || text[i + 1].isSpace());
        if (fullStop || latinStop) {
            if (!current.trimmed().isEmpty())
                found.append(current.trimmed());
            current.clear();
        }
    }
    // Text after the last mark has no stop of its own and would be lost without this.
    if (!current.trimmed().isEmpty())
        found.append(current.trimmed());
    return found;
}

// Makes two sections for each lesson, material and then tasks. The overview is the first sentence
// of the first lesson that has any.
QJsonObject AISim::summarize(const QString& transcript, const QString& language) {
    const QList<Lesson> lessons = lessonsOf(transcript);
    QStringList names;
    QString overview;
    QJsonArray sections;
    for (const Lesson& lesson : lessons) {
        const QString name = lesson.name.isEmpty()
                                 ? pick(language, QStringLiteral("课堂"), QStringLiteral("課堂"),
                                        QStringLiteral("Lesson"))
                                 : lesson.name;
        names.append(name);
        if (overview.isEmpty() && !lesson.sentences.isEmpty())
            overview = lesson.sentences.first();
        QJsonArray material;
        QJsonArray tasks;
        for (const QString& sentence : lesson.sentences) {
            // Every task sentence is kept, but only the first three others. Five plain sentences
            // and one on homework give three points of material and one task.
            if (mentionsTasks(sentence))
                tasks.append(sentence);
            else if (material.size() < 3)
                material.append(sentence);
        }
        if (material.isEmpty())
            material.append(pick(language, QStringLiteral("这节课没有记录到讲授内容。"),
                                 QStringLiteral("這節課沒有記錄到講授內容。"),
                                 QStringLiteral("No teaching was recorded in this lesson.")));
        if (tasks.isEmpty())
            tasks.append(pick(language, QStringLiteral("课上没有提到作业或截止时间。"),
                              QStringLiteral("課上沒有提到作業或截止時間。"),
                              QStringLiteral("No homework or deadline was mentioned.")));
        sections.append(QJsonObject{
            {QStringLiteral("heading"),
             name + pick(language, QStringLiteral("：课堂重点"), QStringLiteral("：課堂重點"),
                         QStringLiteral(": key material"))},
            {QStringLiteral("points"), material}});
        sections.append(QJsonObject{
            {QStringLiteral("heading"),
             name + pick(language, QStringLiteral("：作业与任务"), QStringLiteral("：作業與任務"),
                         QStringLiteral(": homework and tasks"))},
            {QStringLiteral("points"), tasks}});
    }
    // Reached with an empty transcript: the title still gets a name, while the list of sections
    // stays empty.
    if (names.isEmpty())
        names.append(pick(language, QStringLiteral("课堂"), QStringLiteral("課堂"),
                          QStringLiteral("Lesson")));
    const QString joined = names.join(
        pick(language, QStringLiteral("、"), QStringLiteral("、"), QStringLiteral(", ")));
    return QJsonObject{{QStringLiteral("title"),
                        pick(language, QStringLiteral("课堂摘要："), QStringLiteral("課堂摘要："),
                             QStringLiteral("Lesson summary: ")) +
                            joined},
                       {QStringLiteral("overview"),
                        overview.isEmpty() ? pick(language, QStringLiteral("记录中没有文字。"),
                                                  QStringLiteral("記錄中沒有文字。"),
                                                  QStringLiteral("The record holds no text."))
                                           : overview},
                       {QStringLiteral("sections"), sections}};
}

// Picks the one sentence that shares the most words with the question. For "When is the homework
// due?" the words are "when", "the", "homework" and "due", so "Homework is due Friday." scores 2
// and "The cell divides." scores 1.
QString AISim::answer(const QString& question, const QString& transcript, const QString& language) {
    const QStringList asked = wordsOf(question);
    QString best;
    int bestScore = 0;
    for (const Lesson& lesson : lessonsOf(transcript)) {
        for (const QString& sentence : lesson.sentences) {
            const QStringList words = wordsOf(sentence);
            int score = 0;
            for (const QString& word : asked)
                if (words.contains(word))
                    ++score;
            // Being strictly greater, the test keeps the earliest of equal sentences and never
            // takes one that shares no word, since the best score starts at 0.
            if (score > bestScore) {
                bestScore = score;
                best = sentence;
            }
        }
    }
    if (best.isEmpty())
        return pick(language, QStringLiteral("关于“%1”，课堂记录里没有直接提到。"),
                    QStringLiteral("關於「%1」，課堂記錄裡沒有直接提到。"),
                    QStringLiteral("The lesson record does not mention “%1” directly."))
            .arg(question.trimmed());
    // Both values go into a single arg call, so a "%2" typed in the question is not taken for the
    // second placeholder.
    return pick(language, QStringLiteral("关于“%1”，课上提到：\n- **%2**"),
                QStringLiteral("關於「%1」，課上提到：\n- **%2**"),
                QStringLiteral("On “%1”, the lesson said:\n- **%2**"))
        .arg(question.trimmed(), best);
}

std::vector<QByteArray> AISim::summaryEvents(const SimRequest& request) const {
    const QJsonArray messages =
        request.json().toObject().value(QLatin1String("messages")).toArray();
    // The transcript is the content of the last message. With no messages the index is -1, which
    // QJsonArray answers with an undefined value, and the text is empty.
    const QString transcript =
        messages.at(messages.size() - 1).toObject().value(QLatin1String("content")).toString();
    const QString language = languageOf(messages);
    std::vector<QByteArray> events;
    // Rounds up: 2500 characters in units of 1000 give (2500 + 999) / 1000 = 3. An empty
    // transcript would give 0 and is raised to 1. The unit size must not be zero.
    const int units =
        std::max<int>(1, int((transcript.size() + unitCharacters_ - 1) / unitCharacters_));
    // Three units send "reading" with completed 0, 1, 2 and 3 of 3, then "merging". A single unit
    // sends only "writing".
    if (units > 1) {
        for (int done = 0; done <= units; ++done)
            events.push_back(event(QJsonObject{{QStringLiteral("stage"), QStringLiteral("reading")},
                                               {QStringLiteral("completed"), done},
                                               {QStringLiteral("total"), units}}));
        events.push_back(event(QJsonObject{{QStringLiteral("stage"), QStringLiteral("merging")}}));
    } else {
        events.push_back(event(QJsonObject{{QStringLiteral("stage"), QStringLiteral("writing")}}));
    }
    if (shape_.retryStage)
        events.push_back(event(QJsonObject{{QStringLiteral("stage"), QStringLiteral("retry")}}));
    // The report is JSON carried as a string inside the event's own JSON, so a client has to parse
    // twice.
    const QString report = QString::fromUtf8(
        QJsonDocument(summarize(transcript, language)).toJson(QJsonDocument::Compact));
    events.push_back(
        event(QJsonObject{{QStringLiteral("done"), true}, {QStringLiteral("content"), report}}));
    return events;
}

std::vector<QByteArray> AISim::chatEvents(const SimRequest& request) const {
    const QJsonObject body = request.json().toObject();
    const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
    const QString language = languageOf(messages);
    // The transcript is expected in the second message and the question in the last.
    const QString context = messages.at(1).toObject().value(QLatin1String("content")).toString();
    const qsizetype marker = context.indexOf(QLatin1String("\n\nFull transcript:\n"));
    // The marker is 19 characters long, line breaks included, so the number must change with its
    // text. Without the marker the whole message is searched.
    const QString transcript = marker < 0 ? context : context.mid(marker + 19);
    const QString question =
        messages.at(messages.size() - 1).toObject().value(QLatin1String("content")).toString();
    const QString text = answer(question, transcript, language);
    std::vector<QByteArray> events;
    // Cuts the answer into pieces: 10 characters with a step of 4 give 4, 4 and 2. The step must
    // be above zero, or the loop would not end.
    for (qsizetype at = 0; at < text.size(); at += deltaCharacters_)
        events.push_back(
            event(QJsonObject{{QStringLiteral("delta"), text.mid(at, deltaCharacters_)}}));
    QJsonArray citations;
    // A source is listed only when the request asks for the web; otherwise the final event carries
    // an empty array. The first three words of the question form the search, so "When is the
    // homework due?" becomes "when%20the%20homework" in the address.
    if (body.value(QLatin1String("web")).toBool()) {
        const QStringList words = wordsOf(question);
        const QString keywords = words.mid(0, 3).join(QLatin1Char(' '));
        citations.append(QJsonObject{
            {QStringLiteral("url"), QStringLiteral("https://en.wikipedia.org/w/index.php?search=") +
                                        QString::fromLatin1(QUrl::toPercentEncoding(keywords))},
            {QStringLiteral("title"), QStringLiteral("Wikipedia: ") + keywords}});
    }
    events.push_back(event(
        QJsonObject{{QStringLiteral("done"), true}, {QStringLiteral("citations"), citations}}));
    return events;
}

SimReply AISim::stream(const SimRequest&, std::vector<QByteArray> events, bool summary) const {
    using Fault = Shape::Fault;
    const QByteArray& br = shape_.lineBreak;
    QByteArray head;
    // Lines a client has to pass over: broken JSON, a value of the wrong type, a field name in the
    // wrong case, another field, a comment, a blank line and an array. The regular events follow,
    // so the request can still succeed.
    if (shape_.fault == Fault::malformed)
        head = "data: {not json" + br + "data: {\"completed\":\"three\"}" + br +
               "Data: {\"delta\":\"no\"}" + br + "event: {\"delta\":\"no\"}" + br + ": keep-alive" +
               br + br + "data: [1,2]" + br;
    // The error takes the place of the final event, so the client gets the earlier progress or
    // text first and then no "done".
    if (shape_.fault == Fault::errorEvent) {
        events.pop_back();
        events.push_back(event(QJsonObject{{QStringLiteral("error"), shape_.error}}));
    }
    if (shape_.fault == Fault::noFinal)
        events.pop_back();
    // Events after the final one, which a client must never read.
    const QJsonObject after =
        summary ? QJsonObject{{QStringLiteral("stage"), QStringLiteral("after")}}
                : QJsonObject{{QStringLiteral("delta"), QStringLiteral(" after")}};
    // Joined with a plain newline whatever line break is set, because the tail is split at that
    // character again below.
    QByteArray tail;
    for (int i = 0; i < shape_.trailingEvents; ++i)
        tail += event(after) + '\n';

    QList<QByteArray> lines;
    if (!head.isEmpty())
        lines.append(head);
    for (const QByteArray& line : events)
        lines.append(line + br);
    std::vector<SimChunk> chunks;
    // Half of the last line is dropped together with its line break, so the client is left with an
    // unfinished event.
    if (shape_.fault == Fault::cutMidLine && !lines.isEmpty()) {
        QByteArray& last = lines.last();
        last = last.left(last.size() / 2);
    }
    // Cuts by bytes with no regard to lines, so a chunk may end inside a UTF-8 character or
    // between the two bytes of a CRLF. With 10 bytes a piece, 25 bytes go out as 10, 10 and 5. A
    // client must join the pieces before it reads lines.
    if (shape_.pieceBytes > 0) {
        const QByteArray whole = lines.join();
        for (qsizetype at = 0; at < whole.size(); at += shape_.pieceBytes)
            chunks.push_back(SimChunk{whole.mid(at, shape_.pieceBytes), shape_.delayMs});
    } else {
        for (const QByteArray& line : lines)
            chunks.push_back(SimChunk{line, shape_.delayMs});
    }
    // The mark goes on the last chunk only, and the tail is left out, as nothing may follow a cut
    // connection.
    if (shape_.fault == Fault::cutMidLine && !chunks.empty()) {
        chunks.back().cut = true;
    } else if (!tail.isEmpty()) {
        // Each late event is a chunk of its own and waits at least 50 ms, even when the other
        // chunks have no delay, so it arrives apart from the final event.
        for (const QByteArray& line : tail.split('\n'))
            if (!line.isEmpty())
                chunks.push_back(SimChunk{line + '\n', std::max(shape_.delayMs, 50)});
    }
    return SimReply::stream(200, std::move(chunks));
}

} // namespace parvane::sim
