// Main-thread cost of one streamed piece of a follow-up answer in an open conversation with
// earlier turns: the answer formatting of the whole text so far, the in-place update of the
// streaming message and the layout, scrolling and paint it causes, until the event loop has
// nothing pending. The CPU column is the main thread's time per piece; the argument is the
// number of earlier turns.
#include "ai/FollowUpFormatting.h"
#include "ai/views/MessageRow.h"
#include "ai/views/SummaryFollowUp.h"
#include "records/FollowUpStore.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace parvane;

QString answerText(int turn) {
    return QStringLiteral("## Step %1\n- **Prophase**: the chromosomes condense and the spindle "
                          "forms.\n- *Metaphase*: they line up in the middle of the cell.\n"
                          "See `spindle` fibres and [a source](https://example.org/%1).")
        .arg(turn);
}

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void BM_StreamedPiece(benchmark::State& state) {
    QTemporaryDir folder;
    const FollowUpStore store(folder.path());
    const QUuid id = QUuid::createUuid();
    for (int i = 0; i < state.range(0); ++i) {
        FollowUpTurn turn{QUuid::createUuid(),
                          QStringLiteral("Question %1?").arg(i),
                          answerText(i),
                          {},
                          std::nullopt};
        if (i % 3 == 0)
            turn.citations = {
                {QStringLiteral("https://example.org/a"), QStringLiteral("A source")}};
        (void)store.append(turn, id);
    }
    SummaryFollowUp view(SummaryReport{"Cells", "Overview", {{"H", {"p"}}}},
                         QStringLiteral("transcript"), id, store);
    view.show();
    settle();
    MessageRow* row = view.streamingRow();
    row->show();
    // A piece of about 20 characters per delta, as the service sends them; the answer starts
    // again after 2,000 characters so every measured piece sees a realistic length.
    const QString source = answerText(7).repeated(8);
    QString streamed;
    qsizetype at = 0;
    for (auto _ : state) {
        if (at >= source.size()) {
            at = 0;
            streamed.clear();
        }
        streamed += source.mid(at, 20);
        at += 20;
        row->setText(FollowUpFormatting::answer(streamed));
        view.update();
        settle();
    }
}
BENCHMARK(BM_StreamedPiece)->Arg(0)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
