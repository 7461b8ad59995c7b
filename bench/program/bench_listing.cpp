// Full rebuild of a 999-command listing into the listing control, as after
// every edit: build the lines, fill the control, place and scroll the caret.

#include "program/Listing.h"
#include "program/ListingRenderer.h"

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

} // namespace

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
