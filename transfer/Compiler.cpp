/*
 * Checks a program buffer without changing it, and builds the log report for the result. One pass
 * over the commands counts each kind of command. The same pass checks each wait-motor command
 * against the commands just before it, and each input-jump command against the inputs enabled as
 * interrupts. The counts then become red error lines and at most one green warning. These are
 * wrapped between a timestamped header and a summary with a verdict.
 * InputJumpControls::fromProgram gives the controls' state as read from the program's own jump
 * settings.
 */
#include "transfer/Compiler.h"

#include "program/CommandRecord.h"
#include "program/ProgramBuffer.h"

namespace kv512 {

InputJumpControls InputJumpControls::fromProgram(const ProgramBuffer &program)
{
    auto item = [](const InputJumpSetting &s) {
        const int line = s.line();
        return (line >= 1 && line <= ProgramBuffer::Capacity) ? line - 1 : -1;
    };
    InputJumpControls c;
    c.input1Enabled = program.inputJump(1).enabled();
    c.input1LineItem = item(program.inputJump(1));
    c.input2Enabled = program.inputJump(2).enabled();
    c.input2LineItem = item(program.inputJump(2));
    return c;
}

namespace {

// Position commands are what a wait-motor command may wait for. CmdVdest counts as motion but is
// not among them.
bool isPosition(std::uint8_t type)
{
    return type == CmdGoTo || type == CmdHome || type == CmdBrake || type == CmdStop;
}

} // namespace

CompileReport compileProgram(const ProgramBuffer &program, const InputJumpControls &controls,
                             const QDateTime &now, const QLocale &locale)
{
    const int count = program.commandCount();

    // The driver, speed and acceleration checks below only apply when motion > 0, so a program
    // without motion commands needs none of that configuration.
    int vmin = 0, vmax = 0, amax = 0, enable = 0, end = 0, drv = 0, motion = 0;
    bool waitMisuse = false;
    int input1Misuse = 0, input2Misuse = 0;

    for (int i = 0; i < count; ++i) {
        const std::uint8_t type = program.byteAt(i, 0);
        switch (type) {
        case CmdVmin: ++vmin; break;
        case CmdVmax: ++vmax; break;
        case CmdAmax: ++amax; break;
        case CmdEnable: ++enable; break;
        case CmdEnd: ++end; break;
        case CmdDriver: ++drv; break;
        case CmdVdest:
        case CmdGoTo:
        case CmdHome:
        case CmdBrake:
        case CmdStop:
            ++motion;
            break;
        case CmdInputJump: {
            // It is misuse for an input-jump command to use an input that is also enabled as an
            // interrupt.
            const std::uint8_t input = program.byteAt(i, 6); // p5
            if (controls.input1Enabled && input == 1)
                ++input1Misuse;
            if (controls.input2Enabled && input == 2)
                ++input2Misuse;
            break;
        }
        case CmdWaitMotor: {
            // The sum of bytes 2–4 is how many commands directly before this one must all be
            // position commands. For example, at i = 5 with a sum of 2, commands 3 and 4 are
            // checked. A sum of 0 checks nothing. A sum larger than i reaches before the first
            // command and counts as misuse.
            const int waited = program.byteAt(i, 2) + program.byteAt(i, 3) + program.byteAt(i, 4);
            if (waited == 0)
                break;
            if (i < waited) {
                waitMisuse = true;
                break;
            }
            for (int j = i - waited; j < i; ++j) {
                if (!isPosition(program.byteAt(j, 0)))
                    waitMisuse = true;
            }
            break;
        }
        default:
            break;
        }
    }

    CompileReport report;
    report.commandCount = count;
    QList<LogLine> findings;
    // Errors are collected in findings first so they can be printed between the two rules after
    // the header line.
    auto error = [&](const char *text) {
        ++report.errors;
        findings.append({QString::fromUtf8(text), LogColour::Red});
    };

    // The count == 0 test keeps byteAt(0, 0) from being read on an empty program.
    if (motion > 0 && (count == 0 || program.byteAt(0, 0) != CmdDriver))
        error("Błąd: Brak konfiguracji sterownika w pierwszej linii programu");
    if (motion > 0 && vmin == 0)
        error("Błąd: Nie zdefiniowana prędkość minimalna");
    if (motion > 0 && vmax == 0)
        error("Błąd: Nie zdefiniowana prędkość maksymalna");
    if (motion > 0 && amax == 0)
        error("Błąd: Nie zdefiniowane przyspiesenie maksymalne");
    if (motion > 0 && drv == 0)
        error("Błąd: Nie zdefiniowany podział kroku sterownika");
    // The end checks run even without motion. An empty program gets three errors here: no end
    // command, no end in the last line, and no commands.
    if (end == 0)
        error("Błąd: Nie zdefiniowano końca programu");
    if (count == 0 || program.byteAt(count - 1, 0) != CmdEnd)
        error("Błąd: Brak zakończenia programu w ostatniej linii");
    if (count == 0)
        error("Błąd: Brak kommend");
    if (waitMisuse)
        error("Błąd: Błędne użycie komendy oczekiwania na pozycję");
    if (input1Misuse > 0)
        error("Błąd: Niedozwolone użycie wejścia 1 w trybie przerwania");
    if (input2Misuse > 0)
        error("Błąd: Niedozwolone użycie wejścia 2 w trybie przerwania");
    if (controls.input1Enabled && controls.input1LineItem < 0)
        error("Błąd: Brak zdefiniowanego skoku dla wejścia 1 w trybie przerwania");
    if (controls.input2Enabled && controls.input2LineItem < 0)
        error("Błąd: Brak zdefiniowanego skoku dla wejścia 2 w trybie przerwania");

    // This is the only warning that can arise, so warnings is set to 1 rather than counted.
    if (motion > 0 && enable == 0) {
        report.warnings = 1;
        findings.append({QStringLiteral("Ostrzeżenie: Nie odblokowano silników"), LogColour::Green});
    }

    using namespace transferlog;
    // Report layout: start stamp, rule, findings, rule, summary heading, command count, errors,
    // warnings, rule, and then the blue verdict.
    QList<LogLine> &out = report.lines;
    out.append({QStringLiteral("Kompilacja rozpoczęta: ") + stamp(now, locale), LogColour::Black});
    out.append({rule(), LogColour::Black});
    out.append(findings);
    out.append({rule(), LogColour::Black});
    out.append({QStringLiteral("Kompilacja:"), LogColour::Black});
    out.append({commandsLine(count, locale), LogColour::Black});
    out.append({label(QStringLiteral("Błędy")) + number(report.errors, locale), LogColour::Black});
    out.append({label(QStringLiteral("Ostrzeżenia")) + number(report.warnings, locale), LogColour::Black});
    out.append({rule(), LogColour::Black});
    // Only errors decide the verdict, and warnings never fail it. writeAllowed additionally needs
    // at least one command.
    out.append({report.errors > 0 ? QStringLiteral("Kompilacja zakończona PORAŻKĄ")
                                  : QStringLiteral("Kompilacja zakończona SUKCESEM"),
                LogColour::Blue});
    return report;
}

} // namespace kv512
