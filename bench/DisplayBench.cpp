// Redraw cost of the live transcript and line-fitting cost of the desktop panel.
#include "display/LiveTranscript.h"
#include "display/views/CaptionFonts.h"
#include "display/views/LiveTranscriptView.h"
#include "display/views/TextLayoutMeasurer.h"
#include "account/AccountWorkspace.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace parvane;

// A feed with 2,000 confirmed captions whose microphone draft the benchmark rewrites.
class BenchFeed final : public CaptionFeed {
public:
    QList<Caption> list;
    QMap<CaptionSource, Caption> draftMap;
    QList<Caption> captions() const override { return list; }
    QMap<CaptionSource, Caption> drafts() const override { return draftMap; }
    QString original() const override { return {}; }
    QString translation() const override { return {}; }
    bool busy() const override { return true; }
    bool listening() const override { return true; }
    bool paused() const override { return false; }
    bool stopRequested() const override { return false; }
    QString status() const override { return {}; }
    QString error() const override { return {}; }
    bool dualTrack() const override { return false; }
    bool hideLiveTranscript() const override { return false; }
    void emitChanged() { emit changed(); }
};

Caption make(int i, double time, const QString& original, const QString& translation) {
    Caption c;
    c.id = QUuid::createUuid();
    c.time = Date{time};
    c.original = original;
    c.translation = translation;
    c.source = CaptionSource::microphone;
    return c;
}

void draftUpdate(benchmark::State& state, TranscriptLayout layout) {
    BenchFeed feed;
    for (int i = 0; i < int(state.range(0)); ++i)
        feed.list.append(make(i, i, QStringLiteral("Sentence %1 about the light reactions of photosynthesis.").arg(i),
                              QStringLiteral("第 %1 句，关于光合作用的光反应。").arg(i)));
    Defaults store = AccountWorkspace::defaults();
    store.setString(QStringLiteral("transcriptLayout"), rawValue(layout));
    LiveTranscriptView view(&feed, store);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        ++n;
        feed.draftMap.insert(CaptionSource::microphone,
                             make(0, 1e6, QStringLiteral("and the draft keeps growing word %1").arg(n),
                                  QStringLiteral("草稿 %1").arg(n)));
        feed.emitChanged();              // rebuild lanes, rows and viewport
        view.repaint();                  // and draw what is visible
    }
}

void BM_DraftUpdateBubbles(benchmark::State& state) { draftUpdate(state, TranscriptLayout::bubbles); }
void BM_DraftUpdateFullText(benchmark::State& state) { draftUpdate(state, TranscriptLayout::full); }
BENCHMARK(BM_DraftUpdateBubbles)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DraftUpdateFullText)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// One panel update: the six texts of three rows fitted to a 680-point panel.
void BM_PanelLineFitting(benchmark::State& state) {
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("The light reactions take place in the thylakoid membranes, and ");
    const QString chinese = QString(text.size() / 3, QChar(0x5149));
    const QFont primary = nativeFont(CaptionTypeface::system, 20, true);
    const QFont original = nativeFont(CaptionTypeface::system, 13.6, false);
    for (auto _ : state) {
        for (int row = 0; row < 3; ++row) {
            benchmark::DoNotOptimize(recentLines(row == 2 ? chinese : text, 642, primary, row == 2 ? 2 : 1));
            benchmark::DoNotOptimize(recentLines(text, 642, original, 1));
        }
    }
}
BENCHMARK(BM_PanelLineFitting)->Arg(200)->Arg(5000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
