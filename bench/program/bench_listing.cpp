// Full rebuild of a 999-command listing into the listing control, as after
// every edit: build the lines, fill the control, place and scroll the caret.

#include "program/Listing.h"
#include "program/ListingRenderer.h"
#include "program/ListingTracker.h"

#include <QApplication>
#include <QLocale>
#include <QPlainTextEdit>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace kv512;

namespace {

void BM_ListingRebuild999(benchmark::State &state)
{
    const ProgramBuffer buffer = bench::mixedProgram();
    QPlainTextEdit view;
    ListingRenderer::prepare(&view);
    view.resize(782, 482);
    view.show();
    int caret = 500;
    for (auto _ : state) {
        ListingRenderer::render(&view, Listing::build(buffer, ListingLayout::FourColumns), caret);
        caret = (caret + 97) % ProgramBuffer::Capacity;
        benchmark::DoNotOptimize(view.document()->blockCount());
    }
}
BENCHMARK(BM_ListingRebuild999)->Unit(benchmark::kMillisecond);

void BM_ListingBuildText999(benchmark::State &state)
{
    const ProgramBuffer buffer = bench::mixedProgram();
    for (auto _ : state)
        benchmark::DoNotOptimize(Listing::build(buffer, ListingLayout::FourColumns));
}
BENCHMARK(BM_ListingBuildText999)->Unit(benchmark::kMillisecond);

// A program of 998 commands, and the same with an end() inserted at the top:
// the run of one new line, then every line number shifted.
struct InsertAtTop
{
    ProgramBuffer before;
    ProgramBuffer after;
    InsertAtTop()
    {
        before = bench::mixedProgram();
        before.setCommandCount(ProgramBuffer::Capacity - 1);
        after = before;
        after.insertRecordAt(0, CmdEnd, ControllerMotor);
    }
};

// Working out the patch alone.
void BM_ListingPatchInsertAtTop998(benchmark::State &state)
{
    const InsertAtTop programs;
    ListingTracker tracker;
    for (auto _ : state) {
        state.PauseTiming();
        tracker.rebuild(programs.before, ListingLayout::FourColumns);
        state.ResumeTiming();
        benchmark::DoNotOptimize(tracker.patch(programs.after, ListingLayout::FourColumns));
    }
}
BENCHMARK(BM_ListingPatchInsertAtTop998)->Unit(benchmark::kMillisecond);

// The patch worked out and written into the control, caret placed.
void BM_ListingApplyInsertAtTop998(benchmark::State &state)
{
    const InsertAtTop programs;
    ListingTracker tracker;
    QPlainTextEdit view;
    ListingRenderer::prepare(&view);
    view.resize(782, 482);
    view.show();
    for (auto _ : state) {
        state.PauseTiming();
        ListingRenderer::render(&view, tracker.rebuild(programs.before, ListingLayout::FourColumns), 0);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        ListingRenderer::apply(&view, tracker.patch(programs.after, ListingLayout::FourColumns), 0);
    }
}
BENCHMARK(BM_ListingApplyInsertAtTop998)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
