/*
 * Provides what the widget benchmarks share: a full mixed program and the application setup they
 * run under. `mixedProgram` appends `Capacity` records, cycling through twelve command types, and
 * fills each record's values and bytes before committing it. `runWidgetBenchmarks` builds the
 * `QApplication` before Google Benchmark reads its flags.
 */
#include "BenchSupport.h"

#include "program/Listing.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>

#include <iterator>

namespace kv512::bench {

ProgramBuffer mixedProgram()
{
    ProgramBuffer buffer;
    const std::uint8_t types[] = {CmdVmin, CmdVmax, CmdAmax, CmdGoTo, CmdHome, CmdWaitMotor,
                                  CmdSetOut, CmdWaitMs, CmdInputJump, CmdPrintUsb, CmdDriver, CmdCounterJump};
    for (int i = 0; i < ProgramBuffer::Capacity; ++i) {
        const std::uint8_t type = types[i % std::size(types)];
        const bool perMotor = Listing::isMotorType(type);
        // Per-motor types go to motors 1, 2 and 3 in turn, and all other types to the controller.
        // For example, i = 13 gives type index 1 and, if that type is per-motor, motor 2.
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

int runWidgetBenchmarks(int argc, char **argv)
{
    // The platform must be chosen before `QApplication` exists. A value already set in the
    // environment is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kv512::bench
