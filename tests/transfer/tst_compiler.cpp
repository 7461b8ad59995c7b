/*
 * Checks the compiler that turns a program buffer and the input-jump interrupt settings into a
 * coloured report and a verdict on whether the program may be written. Programs are built from
 * keywords by build, and the data table lists each program with its interrupt settings, the
 * findings expected in order and the write verdict. The report test rebuilds the whole expected
 * report around those findings and compares it with the compiler's output line by line and colour
 * by colour. Other tests check the command count on a failing program, how stored input-jump
 * settings map to list items, and the locale-dependent time stamp and number formatting used in
 * log lines.
 */
#include "TestMain.h"
#include "TransferFakes.h"

#include "program/CommandRecord.h"
#include "transfer/Compiler.h"

using namespace kv512;
// Registering the type lets QTest::addColumn<InputJumpControls> and QFETCH carry interrupt
// settings through the data-driven rows.
Q_DECLARE_METATYPE(kv512::InputJumpControls)
using kv512::test::addRecord;

namespace {

// A program written as keywords: drv vmin vmax amax enable vdest goto home
// brake stop end out, "wait:xyz" (motors waited for), "in:n" (input tested).
ProgramBuffer build(const QStringList &words)
{
    // Each word appends exactly one record, so the command count in the report equals
    // words.size(). An unknown word aborts the whole run through qFatal instead of failing one
    // row.
    ProgramBuffer p;
    for (const QString &w : words) {
        if (w == QLatin1String("drv")) addRecord(p, CmdDriver, 1, {1, 0});
        else if (w == QLatin1String("vmin")) addRecord(p, CmdVmin, 1, {0, 0, 3, 0xE8});
        else if (w == QLatin1String("vmax")) addRecord(p, CmdVmax, 1, {0, 0, 0x27, 0x10});
        else if (w == QLatin1String("amax")) addRecord(p, CmdAmax, 1, {0, 0, 0x13, 0x88});
        else if (w == QLatin1String("enable")) addRecord(p, CmdEnable, 1, {1});
        else if (w == QLatin1String("vdest")) addRecord(p, CmdVdest, 1, {0, 0, 1, 0});
        else if (w == QLatin1String("goto")) addRecord(p, CmdGoTo, 1, {0, 0, 0, 100});
        else if (w == QLatin1String("home")) addRecord(p, CmdHome, 2);
        else if (w == QLatin1String("brake")) addRecord(p, CmdBrake, 3);
        else if (w == QLatin1String("stop")) addRecord(p, CmdStop, 1);
        else if (w == QLatin1String("end")) addRecord(p, CmdEnd, ControllerMotor);
        else if (w == QLatin1String("out")) addRecord(p, CmdSetOut, ControllerMotor, {1, 1});
        else if (w.startsWith(QLatin1String("wait:")))
            addRecord(p, CmdWaitMotor, ControllerMotor,
                      {std::uint8_t(w.at(5).digitValue()), std::uint8_t(w.at(6).digitValue()),
                       std::uint8_t(w.at(7).digitValue())});
        else if (w.startsWith(QLatin1String("in:")))
            addRecord(p, CmdInputJump, ControllerMotor, {0, 0, 0, 1, std::uint8_t(w.at(3).digitValue()), 1});
        else
            qFatal("unknown keyword");
    }
    return p;
}

// E1 to E13 appear in the order the compiler reports them, as the row "every check fails in order"
// requires. W is the only warning, and every row here lists it after the errors.
const char *const E1 = "Błąd: Brak konfiguracji sterownika w pierwszej linii programu";
const char *const E2 = "Błąd: Nie zdefiniowana prędkość minimalna";
const char *const E3 = "Błąd: Nie zdefiniowana prędkość maksymalna";
const char *const E4 = "Błąd: Nie zdefiniowane przyspiesenie maksymalne";
const char *const E5 = "Błąd: Nie zdefiniowany podział kroku sterownika";
const char *const E6 = "Błąd: Nie zdefiniowano końca programu";
const char *const E7 = "Błąd: Brak zakończenia programu w ostatniej linii";
const char *const E8 = "Błąd: Brak kommend";
const char *const E9 = "Błąd: Błędne użycie komendy oczekiwania na pozycję";
const char *const E10 = "Błąd: Niedozwolone użycie wejścia 1 w trybie przerwania";
const char *const E11 = "Błąd: Niedozwolone użycie wejścia 2 w trybie przerwania";
const char *const E12 = "Błąd: Brak zdefiniowanego skoku dla wejścia 1 w trybie przerwania";
const char *const E13 = "Błąd: Brak zdefiniowanego skoku dla wejścia 2 w trybie przerwania";
const char *const W = "Ostrzeżenie: Nie odblokowano silników";

// These five set-up commands satisfy checks E1 to E5, and enable also avoids W. drv comes first
// because E1 demands the driver configuration on the first line.
QStringList setup() { return {"drv", "vmin", "vmax", "amax", "enable"}; }

// Sixty-nine dashes frame the findings block and the summary block of every report.
QString rule69() { return QString(69, QLatin1Char('-')); }

} // namespace

class TestCompiler : public QObject
{
    Q_OBJECT

private slots:
    void report_data();
    void report();
    void reportCountsCommands_evenWhenFailing();
    void inputJumpControls_followStoredSettings();
    void stamp_usesShortDateAndLongTimeWithoutZone();
    void numbers_useLocaleDecimalSeparator();
};

void TestCompiler::report_data()
{
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<InputJumpControls>("controls");
    QTest::addColumn<QStringList>("findings"); // in order; the warning is green, the rest red
    QTest::addColumn<bool>("writeAllowed");

    // An interrupt setting counts as complete only with a line item. in1 and in2 choose items 0
    // and 1, while the NoLine variants keep the default item and so provoke E12 or E13.
    const InputJumpControls off;
    InputJumpControls in1;
    in1.input1Enabled = true;
    in1.input1LineItem = 0;
    InputJumpControls in2;
    in2.input2Enabled = true;
    in2.input2LineItem = 1;
    InputJumpControls in1NoLine;
    in1NoLine.input1Enabled = true;
    InputJumpControls in2NoLine;
    in2NoLine.input2Enabled = true;
    InputJumpControls bothNoLine;
    bothNoLine.input1Enabled = bothNoLine.input2Enabled = true;

    // Even an empty program gets a full report with a command count of 0, and E6, E7 and E8 make
    // it unwritable.
    QTest::newRow("empty program: three errors") << QStringList{} << off << QStringList{E6, E7, E8} << false;
    QTest::newRow("end only passes") << QStringList{"end"} << off << QStringList{} << true;
    QTest::newRow("no enable: warning only, still writable")
        << QStringList{"drv", "vmin", "vmax", "amax", "goto", "end"} << off << QStringList{W} << true;
    QTest::newRow("drv on the second line: error 1")
        << QStringList{"vmin", "drv", "vmax", "amax", "goto", "end"} << off << QStringList{E1, W} << false;
    // A motion command with no set-up before it raises E1 to E5, and W because no enable appears.
    // E6 and E7 stay away because end is last.
    QTest::newRow("v_dest alone needs every set-up command")
        << QStringList{"vdest", "end"} << off << QStringList{E1, E2, E3, E4, E5, W} << false;
    QTest::newRow("end missing, last line not end")
        << (setup() << "goto") << off << QStringList{E6, E7} << false;
    QTest::newRow("end present but not last")
        << (setup() << "end" << "out") << off << QStringList{E7} << false;
    QTest::newRow("commands without motion need no set-up")
        << QStringList{"out", "in:3", "end"} << off << QStringList{} << true;
    // wait:110 waits for two motors, and two go_to commands stand before it, so the wait is
    // accepted.
    QTest::newRow("wait for two after two go_to passes")
        << (setup() << "goto" << "goto" << "wait:110" << "end") << off << QStringList{} << true;
    QTest::newRow("wait after home, brake, stop passes")
        << (setup() << "home" << "brake" << "stop" << "wait:111" << "end") << off << QStringList{} << true;
    // Here one of the two preceding commands is v_dest, which the test expects not to count toward
    // a wait, so E9 follows.
    QTest::newRow("wait after v_dest, go_to fails")
        << (setup() << "vdest" << "goto" << "wait:110" << "end") << off << QStringList{E9} << false;
    QTest::newRow("wait as the first command fails")
        << QStringList{"wait:001", "end"} << off << QStringList{E9} << false;
    // Only one go_to precedes a wait naming three motors, which gives E9, beside E1 to E5 and W
    // for the missing set-up.
    QTest::newRow("wait for more commands than stand before it fails")
        << QStringList{"goto", "wait:111", "end"} << off << QStringList{E1, E2, E3, E4, E5, E9, W} << false;
    QTest::newRow("wait naming no motor never fails")
        << QStringList{"wait:000", "end"} << off << QStringList{} << true;
    // Testing input 1 twice while its interrupt is on still yields a single E10.
    QTest::newRow("input 1 tested while its interrupt is on: one error however many")
        << QStringList{"in:1", "in:1", "end"} << in1 << QStringList{E10} << false;
    QTest::newRow("input 1 tested with the interrupt off passes")
        << QStringList{"in:1", "in:1", "end"} << off << QStringList{} << true;
    // Only input 2 conflicts here. The test of input 1 passes because in2 leaves input 1's
    // interrupt off.
    QTest::newRow("input 2 tested while its interrupt is on")
        << QStringList{"in:2", "in:1", "end"} << in2 << QStringList{E11} << false;
    QTest::newRow("input 1 interrupt without a line")
        << QStringList{"end"} << in1NoLine << QStringList{E12} << false;
    QTest::newRow("input 2 interrupt without a line, otherwise correct")
        << (setup() << "goto" << "end") << in2NoLine << QStringList{E13} << false;
    // The order of findings is fixed: set-up errors, end checks, wait, input conflicts, missing
    // jump lines, then the warning.
    QTest::newRow("every check fails in order")
        << QStringList{"vdest", "in:1", "in:2", "wait:100"} << bothNoLine
        << QStringList{E1, E2, E3, E4, E5, E6, E7, E9, E10, E11, E12, E13, W} << false;
}

void TestCompiler::report()
{
    QFETCH(QStringList, program);
    QFETCH(InputJumpControls, controls);
    QFETCH(QStringList, findings);
    QFETCH(bool, writeAllowed);

    const ProgramBuffer buffer = build(program);
    // A fixed moment makes the stamp text on the first line exactly predictable.
    const CompileReport r = compileProgram(buffer, controls, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));

    // The expected report is stamp, rule, findings, rule, summary of commands, errors and
    // warnings, rule, verdict. The verdict is failure whenever any error was found, whatever the
    // warnings.
    int errors = 0, warnings = 0;
    QList<LogLine> expected;
    expected.append({QStringLiteral("Kompilacja rozpoczęta: 5.03.2026 o 09:07:03"), LogColour::Black});
    expected.append({rule69(), LogColour::Black});
    for (const QString &f : findings) {
        // Findings are split by prefix: a warning goes green and counts as a warning, anything
        // else goes red and counts as an error.
        const bool warning = f.startsWith(QStringLiteral("Ostrzeżenie"));
        (warning ? warnings : errors) += 1;
        expected.append({f, warning ? LogColour::Green : LogColour::Red});
    }
    expected.append({rule69(), LogColour::Black});
    expected.append({QStringLiteral("Kompilacja:"), LogColour::Black});
    // program.size() is the command count because build adds one record per word.
    expected.append({QStringLiteral("    Rozkazów:    %1").arg(program.size()), LogColour::Black});
    expected.append({QStringLiteral("    Błędy:       %1").arg(errors), LogColour::Black});
    expected.append({QStringLiteral("    Ostrzeżenia: %1").arg(warnings), LogColour::Black});
    expected.append({rule69(), LogColour::Black});
    expected.append({errors ? QStringLiteral("Kompilacja zakończona PORAŻKĄ")
                            : QStringLiteral("Kompilacja zakończona SUKCESEM"),
                     LogColour::Blue});

    // The sizes are compared first so that an extra or missing line cannot hide behind the element
    // loop.
    QCOMPARE(r.lines.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(r.lines.at(i).text, expected.at(i).text);
        QCOMPARE(int(r.lines.at(i).colour), int(expected.at(i).colour));
    }
    QCOMPARE(r.errors, errors);
    QCOMPARE(r.warnings, warnings);
    // writeAllowed must follow the error count alone, so a row whose only finding is W still
    // permits writing.
    QCOMPARE(r.writeAllowed(), writeAllowed);
}

void TestCompiler::reportCountsCommands_evenWhenFailing()
{
    ProgramBuffer p;
    // 999 go_to records with none of the set-up commands fail compilation, yet the summary still
    // counts every one of them.
    for (int i = 0; i < 999; ++i)
        addRecord(p, CmdGoTo, 1);
    // The stamp is not checked here, so the current time serves.
    const CompileReport r = compileProgram(p, {}, QDateTime::currentDateTime());
    QVERIFY(r.lines.contains(LogLine{QStringLiteral("    Rozkazów:    999"), LogColour::Black}));
    QVERIFY(r.errors > 0);
    QVERIFY(!r.writeAllowed());
    // The compiler leaves the program alone.
    QCOMPARE(p.commandCount(), 999);
}

void TestCompiler::inputJumpControls_followStoredSettings()
{
    ProgramBuffer p;
    InputJumpSetting s1;
    s1.setEnabled(true);
    s1.setLine(12);
    InputJumpSetting s2;
    s2.setEnabled(true); // no line chosen
    p.setInputJump(1, s1);
    p.setInputJump(2, s2);
    const InputJumpControls c = InputJumpControls::fromProgram(p);
    QVERIFY(c.input1Enabled);
    QCOMPARE(c.input1LineItem, 11);
    QVERIFY(c.input2Enabled);
    QCOMPARE(c.input2LineItem, -1);

    s1.setLine(1000); // beyond the list: nothing selected
    p.setInputJump(1, s1);
    QCOMPARE(InputJumpControls::fromProgram(p).input1LineItem, -1);
}

void TestCompiler::stamp_usesShortDateAndLongTimeWithoutZone()
{
    const QLocale pl(QLocale::Polish, QLocale::Poland);
    // The zone part of the locale's long time format is removed, leaving hours, minutes and
    // seconds. The stamp joins the short date and that time with " o ". A UTC date-time shown in
    // another locale must still carry no zone name.
    QCOMPARE(transferlog::longTimeFormatWithoutZone(pl), QStringLiteral("HH:mm:ss"));
    const QDateTime when(QDate(2026, 12, 24), QTime(17, 5, 9), Qt::UTC);
    QCOMPARE(transferlog::stamp(when, pl), QStringLiteral("24.12.2026 o 17:05:09"));
    QVERIFY(!transferlog::stamp(when, QLocale(QLocale::English, QLocale::UnitedStates)).contains(QLatin1String("UTC")));
}

void TestCompiler::numbers_useLocaleDecimalSeparator()
{
    const QLocale pl(QLocale::Polish, QLocale::Poland);
    // timeLine takes tenths of a second: 123 becomes 12,3 in the Polish locale, 5 gets a leading
    // zero as 0,5, and 123456 becomes 12345,6. The C locale uses a dot instead.
    QCOMPARE(transferlog::timeLine(123, pl), QStringLiteral("    Czas:        12,3 sek."));
    QCOMPARE(transferlog::timeLine(5, pl), QStringLiteral("    Czas:        0,5 sek."));
    QCOMPARE(transferlog::timeLine(123456, pl), QStringLiteral("    Czas:        12345,6 sek."));
    QCOMPARE(transferlog::timeLine(123, QLocale::c()), QStringLiteral("    Czas:        12.3 sek."));
    // label pads a caption to the width of the indented summary field. For example, "
    // Ostrzeżenia: " is 4 spaces, 11 letters, a colon and a space, 17 characters in all, so the
    // values in every summary line start in the same column.
    QCOMPARE(transferlog::label(QStringLiteral("Ostrzeżenia")).size(), 17);
}

KV512_TEST_MAIN(TestCompiler)
#include "tst_compiler.moc"
