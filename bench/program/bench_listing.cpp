// Full rebuild of a 999-command listing into the listing control, as after
// every edit: build the lines, fill the control, place and scroll the caret.

#include "program/Listing.h"
#include "program/ListingRenderer.h"

#include <QApplication>
#include <QLocale>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

using namespace kv512;

namespace {

ProgramBuffer mixedProgram()
{
    ProgramBuffer buffer;
    const std::uint8_t types[] = {CmdVmin, CmdVmax, CmdAmax, CmdGoTo, CmdHome, CmdWaitMotor,
                                  CmdSetOut, CmdWaitMs, CmdInputJump, CmdPrintUsb, CmdDriver, CmdCounterJump};
    for (int i = 0; i < ProgramBuffer::Capacity; ++i) {
        const std::uint8_t type = types[i % std::size(types)];
        const bool perMotor = Listing::isMotorType(type);
        const int at = buffer.appendRecord(type, perMotor ? std::uint8_t(1 + i % 3) : ControllerMotor);
        buffer.writeValueA(at, (i * 7919) % 100000 - 50000);
        buffer.writeValueB(at, 200 + i);
        buffer.setByteAt(at, 2, std::uint8_t(1 + i % 7));
        buffer.setByteAt(at, 3, 1);
        buffer.setByteAt(at, 4, std::uint8_t(i % 2));
        buffer.commitAppend();
    }
    return buffer;
}

void BM_ListingRebuild999(benchmark::State &state)
{
    const ProgramBuffer buffer = mixedProgram();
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
    const ProgramBuffer buffer = mixedProgram();
    for (auto _ : state)
        benchmark::DoNotOptimize(Listing::build(buffer, ListingLayout::FourColumns));
}
BENCHMARK(BM_ListingBuildText999)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
