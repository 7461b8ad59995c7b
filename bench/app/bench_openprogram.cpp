// Opening a 999-command program file in the main window, as OpenButton does:
// read the file, show the input-jump settings, rebuild the listing into the
// real ProgramView, set the title and the status lines.

#include "app/Main.h"
#include "app/MainFiles.h"
#include "files/FileCommands.h"
#include "files/ProgramFile.h"
#include "program/Listing.h"

#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QTemporaryDir>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

using namespace kv512;

namespace {

// The mixed program with an input jump set, so the reload has work to do.
ProgramBuffer mixedProgram()
{
    ProgramBuffer buffer = bench::mixedProgram();
    InputJumpSetting jump;
    jump.setEnabled(true);
    jump.setLine(500);
    jump.setEdge(1);
    buffer.setInputJump(1, jump);
    return buffer;
}

// Argument: 1 four columns (the layout at start), 0 one column.
void BM_OpenFullProgramIntoListing(benchmark::State &state)
{
    QTemporaryDir dir;
    bench::NoDialogs dialogs;
    dialogs.openPath = dir.filePath(QStringLiteral("full.pri"));
    if (ProgramFile::write(dialogs.openPath, mixedProgram()) != ProgramFile::Status::Ok) {
        state.SkipWithError("cannot write the file");
        return;
    }
    TFMain main(dialogs);
    main.kol->setChecked(state.range(0) != 0);
    main.show();
    main.edit.selectedLine = 500;
    for (auto _ : state) {
        if (!main.files->commands().open()) {
            state.SkipWithError("open failed");
            return;
        }
        benchmark::DoNotOptimize(main.buffer.commandCount());
    }
}
BENCHMARK(BM_OpenFullProgramIntoListing)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
