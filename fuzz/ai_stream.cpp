// The AI service's streamed replies: the body is cut into lines as its pieces arrive, each
// "data:" line is decoded as a summary event and as a follow-up event, and the final summary
// event's content as a report. The first byte chooses where the body is split into pieces;
// the lines must not depend on it. Where the quick reader of flat events reads an event, the
// full JSON parser must read the same members.
#include "ai/AIRecords.h"
#include "ai/EventLineReader.h"
#include "ai/FlatJson.h"
#include "records/RecordJson.h"
#include "records/SummaryReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>

namespace {

using namespace parvane;

QList<QByteArray> linesOf(QByteArrayView body, uint8_t split) {
    EventLineReader reader;
    QList<QByteArray> lines;
    qsizetype at = 0;
    qsizetype step = 1;
    while (at < body.size()) {
        // Piece sizes from the split byte: 1, 2, 3, … up to its value, then again.
        const qsizetype piece = split == 0 ? body.size() : std::min(step, body.size() - at);
        reader.feed(body.sliced(at, piece));
        at += piece;
        step = step % std::max<int>(split, 1) + 1;
        while (std::optional<QByteArray> line = reader.next())
            lines.append(*line);
    }
    if (std::optional<QByteArray> last = reader.finish())
        lines.append(*last);
    return lines;
}

void checkFlatReader(QByteArrayView json) {
    struct Member {
        QByteArray key;
        FlatJson::Value value;
    };
    QList<Member> members;
    const FlatJson::Outcome outcome =
        FlatJson::read(json, [&](QByteArrayView key, FlatJson::Value& value) {
            members.append(Member{key.toByteArray(), value});
        });
    if (outcome != FlatJson::Outcome::read)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        std::abort(); // the quick reader accepted what the parser rejects
    const QJsonObject object = document.object();
    if (object.size() != members.size())
        std::abort();
    for (const Member& member : members) {
        const QJsonValue value = object.value(QString::fromUtf8(member.key));
        switch (member.value.kind) {
        case FlatJson::Value::Kind::text:
            if (!value.isString() || value.toString() != member.value.text)
                std::abort();
            break;
        case FlatJson::Value::Kind::boolean:
            if (!value.isBool() || value.toBool() != member.value.flag)
                std::abort();
            break;
        case FlatJson::Value::Kind::null:
            if (!value.isNull())
                std::abort();
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArrayView body(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QList<QByteArray> lines = linesOf(body, data[0]);
    if (data[0] != 0 && lines != linesOf(body, 0))
        std::abort(); // the lines depend on where the body was split
    for (const QByteArray& line : lines) {
        const std::optional<QByteArrayView> event = EventLineReader::dataOf(line);
        if (!event)
            continue;
        checkFlatReader(*event);
        (void)StreamEvent::decode(*event);
        const std::optional<SummaryEvent> summary = SummaryEvent::decode(*event);
        if (summary && summary->content) {
            const std::optional<QJsonObject> object =
                RecordJson::parseObject(summary->content->toUtf8());
            if (object)
                (void)SummaryReport::fromJson(*object);
        }
    }
    return 0;
}
