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

#include <benchmark/benchmark.h>

using namespace kv512;

namespace {

// Answers every question with No and the open dialog with one file.
class OpenDialogs : public Dialogs
{
public:
    QString path;

    bool askYesNo(QWidget *, const QString &, const QString &, Icon) override { return false; }
    void message(QWidget *, const QString &, const QString &, Icon) override {}
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return path; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    bool print(QWidget *, QPrinter &) override { return false; }
    bool openDocument(const QString &) override { return false; }
};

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
    OpenDialogs dialogs;
    dialogs.path = dir.filePath(QStringLiteral("full.pri"));
    if (ProgramFile::write(dialogs.path, mixedProgram()) != ProgramFile::Status::Ok) {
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
