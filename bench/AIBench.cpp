// Formatting an AI answer as it streams in, and reading a streamed reply.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARVANE_BENCH=ON
//   cmake --build build-bench --target AIBench
//   taskset -c 3 build-bench/bench/AIBench
//
// FormatAnswer: one call on a 20,000-character answer (goal: under 2 ms, so a growth step of a
// streaming answer never costs a frame). FormatGrowingAnswer: every call while that answer
// grows in 20-character pieces, as the conversation view makes them (through StreamedAnswer,
// which formats only the changed paragraph). FormatHostileAnswer: one call on 80,000
// characters of a shape that once made formatting quadratic (goal: under 5 ms each).
// ParseStream: a 1 MiB
// follow-up stream of 20-character pieces cut into 1,400-byte network pieces, through the line
// reader and the event decoder (goal: above 100 MB/s).
#include "ai/AIRecords.h"
#include "ai/EventLineReader.h"
#include "ai/FollowUpFormatting.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace parvane;

namespace {

// A long answer in the service's manner: headings, bullets, emphasis, code, links, source
// markers, English and Chinese.
QString sampleAnswer(qsizetype length) {
    const QString marker =
        QString(QChar(0xE200)) + QStringLiteral("cite:turn0search3") + QChar(0xE201);
    const QStringList paragraphs{
        QStringLiteral("## Key ideas\n"),
        QStringLiteral("- **Mitosis** makes two *identical* daughter cells; see `prophase`.\n"),
        QStringLiteral("- The spindle pulls chromatids apart ") + marker + QStringLiteral(".\n"),
        QStringLiteral("  * 有丝分裂产生两个**相同**的子细胞，染色体数目不变。\n"),
        QStringLiteral("Read [the notes](https://example.org/biology/mitosis) before Friday; "
                       "2 * 3 = 6 is not emphasis, nor is snake_case.\n\n"),
        QStringLiteral("```text\ncode fence lines vanish\n```\n"),
        QStringLiteral("### Homework\n+ Page 12, questions 1–4 (~~optional~~ required).\n\n"),
    };
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += paragraphs[i % paragraphs.size()];
    return text.left(length);
}

void FormatAnswer(benchmark::State& state) {
    const QString answer = sampleAnswer(20000);
    for (auto _ : state) {
        StyledText styled = FollowUpFormatting::answer(answer);
        benchmark::DoNotOptimize(styled);
    }
    state.SetLabel("20,000 characters, one call");
}
BENCHMARK(FormatAnswer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void FormatGrowingAnswer(benchmark::State& state) {
    const QString answer = sampleAnswer(20000);
    for (auto _ : state) {
        StreamedAnswer streamed;
        for (qsizetype shown = 20; shown <= answer.size(); shown += 20) {
            StyledText styled = streamed.update(answer.left(shown));
            benchmark::DoNotOptimize(styled);
        }
    }
    state.SetLabel("1,000 calls on 20 … 20,000 characters");
}
BENCHMARK(FormatGrowingAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

void FormatHostileAnswer(benchmark::State& state) {
    const QString shapes[] = {QStringLiteral("[a]("), QStringLiteral("<"),
                              QStringLiteral("&"),    QStringLiteral("[a](b"),
                              QStringLiteral("` ``"), QString(QChar(0xE200)) + QStringLiteral("x")};
    const QString& shape = shapes[state.range(0)];
    QString answer;
    while (answer.size() < 80000)
        answer += shape;
    answer.truncate(80000);
    for (auto _ : state) {
        StyledText styled = FollowUpFormatting::answer(answer);
        benchmark::DoNotOptimize(styled);
    }
    state.SetLabel(QStringLiteral("\"%1\" repeated, 80,000 characters").arg(shape).toStdString());
}
BENCHMARK(FormatHostileAnswer)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

QByteArray sampleStream(qsizetype bytes) {
    const QString answer = sampleAnswer(4000);
    QByteArray stream;
    for (qsizetype at = 0; stream.size() < bytes; at = (at + 20) % (answer.size() - 20)) {
        const QJsonObject event{{QStringLiteral("delta"), answer.mid(at, 20)}};
        stream += "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\r\n";
    }
    return stream;
}

void ParseStream(benchmark::State& state) {
    const QByteArray stream = sampleStream(1024 * 1024);
    constexpr qsizetype piece = 1400;
    qsizetype pieces = 0;
    for (auto _ : state) {
        EventLineReader reader;
        qsizetype characters = 0;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            reader.feed(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
            while (std::optional<QByteArray> line = reader.next()) {
                const std::optional<QByteArrayView> data = EventLineReader::dataOf(*line);
                if (!data)
                    continue;
                if (const std::optional<StreamEvent> event = StreamEvent::decode(*data))
                    characters += event->delta.value_or(QString()).size();
            }
            ++pieces;
        }
        benchmark::DoNotOptimize(characters);
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
}
BENCHMARK(ParseStream)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
