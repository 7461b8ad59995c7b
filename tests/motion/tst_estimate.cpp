/*
 * Checks the run-time estimate against a simulated indexer and against timings worked out by hand.
 * Each program of the shared timed table, estimated with its parsed input script, must end on
 * exactly the microsecond the simulator reports. Further cases check how programs that do not
 * simply end are classed (cycle, endless wait, cap, jump past the end), how a looping program
 * relates to its one-pass form, the per-wait and per-motor figures, the sampled positions, and the
 * events and error texts of the input-script parser.
 */
#include "TestMain.h"

#include "ProgramTable.h"
#include "motion/Estimate.h"
#include "sim/IndexerSim.h"

using namespace kv512;
using namespace kv512::test;
using motion::EstimateResult;

Q_DECLARE_METATYPE(motion::StoredProgram)

namespace {

// Turns a script text into options that hold only its input events; a text that fails to parse
// aborts the whole run with the parser's message, because every script here is meant to be valid.
motion::EstimateOptions withScript(const std::string &script)
{
    motion::EstimateOptions o;
    motion::InputScript s;
    std::string error;
    if (!motion::InputScript::parse(script, s, &error))
        qFatal("bad script: %s", error.c_str());
    o.inputs = s.events;
    return o;
}

// The program run by the simulated indexer, started between two ticks, its
// inputs set at the script's moments: how long it ran by its own clock.
std::int64_t simulatedRun(const motion::StoredProgram &program, const std::string &script)
{
    sim::IndexerSim sim;
    sim.setEeprom(program);
    // 3456 µs is not a whole number of milliseconds, so the program starts between ticks, and
    // matching the estimate proves that times count from the start, not from a tick.
    sim.stepMicros(3456);
    sim.startProgram();
    const std::int64_t start = sim.programStartedMicros();
    // Events arrive sorted by time; the step is clamped at zero, so an event at or before the
    // current moment is set without stepping back.
    for (const motion::InputEvent &e : withScript(script).inputs) {
        // Just after the script's moment, as a terminal command lands.
        sim.stepMicros(std::max<std::int64_t>(0, start + e.atMicros + 1 - sim.nowMicros()));
        sim.setInput(e.input, e.on);
    }
    // Runs in 1 ms steps for at most 60 s; a program still running then gives -1, which can never
    // equal an estimate that passed the 100 ms check.
    for (int ms = 0; ms < 60000 && sim.running(); ++ms)
        sim.step(1);
    return sim.running() ? -1 : sim.programEndedMicros() - start;
}

} // namespace

class EstimateTest : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithTheSimulatedIndexer_data()
    {
        QTest::addColumn<motion::StoredProgram>("program");
        QTest::addColumn<QString>("script");
        for (const TimedProgram &p : timedPrograms())
            QTest::newRow(p.name) << p.program << QString::fromStdString(p.script);
    }

    void agreesWithTheSimulatedIndexer()
    {
        QFETCH(motion::StoredProgram, program);
        QFETCH(QString, script);
        const EstimateResult r = motion::estimate(program, withScript(script.toStdString()));
        QCOMPARE(r.ending, EstimateResult::Ending::Ended);
        // Every timed program must run for over 0.1 s, so agreement tests real timing rather than
        // a few ticks.
        QVERIFY(r.endMicros > 100000);
        QCOMPARE(r.endMicros, simulatedRun(program, script.toStdString()));
    }

    void endings_data()
    {
        QTest::addColumn<motion::StoredProgram>("program");
        QTest::addColumn<int>("ending");
        QTest::addColumn<qint64>("micros");   // end, cycle or cap
        QTest::addColumn<int>("line");        // end line, cycle line or waiting line
        const Record end = rec(CmdEnd, ControllerMotor);
        const Record jump1 = rec(CmdJumpLine, ControllerMotor, 1);
        // The wait's line runs on the tick it ends (100 ms after it began),
        // the jump back on that tick too: 101 ms a pass.
        QTest::newRow("timed loop") << stored({rec(CmdWaitMs, ControllerMotor, 100), jump1})
                                    << int(EstimateResult::Ending::Cycle) << qint64(101000) << 1;
        // A motion loop: -1 leaves its cycle time unchecked because that depends on the ramps;
        // only the cycle line is compared, 5, the first line after the four set-up lines.
        QTest::newRow("back and forth for ever")
            << stored(setup(1) + std::vector<Record>{rec(CmdGoTo, 1, 800), waitMotor(1), rec(CmdGoTo, 1, 0),
                                                     waitMotor(1), rec(CmdJumpLine, ControllerMotor, 5)})
            << int(EstimateResult::Ending::Cycle) << qint64(-1) << 5;
        QTest::newRow("turning for ever")
            << stored(setup(2) + std::vector<Record>{rec(CmdVdest, 2, 1500), rec(CmdWaitMs, ControllerMotor, 30),
                                                     rec(CmdJumpLine, ControllerMotor, 6)})
            << int(EstimateResult::Ending::Cycle) << qint64(31000) << 6;
        QTest::newRow("waits on its own line") << stored({inputJump(3, 0, 1), end})
                                               << int(EstimateResult::Ending::EndlessWait) << qint64(1000) << 1;
        QTest::newRow("waits in a loop of two") << stored({flags(CmdSetOut, {1, 1}), inputJump(5, 1, 4),
                                                           rec(CmdJumpLine, ControllerMotor, 2), end})
                                                << int(EstimateResult::Ending::EndlessWait) << qint64(2000) << 2;
        QTest::newRow("a day's wait") << stored({rec(CmdWaitMs, ControllerMotor, 86400000), end})
                                      << int(EstimateResult::Ending::Cap) << qint64(3600000000) << 1;
        QTest::newRow("jump past the end") << stored({rec(CmdWaitMs, ControllerMotor, 5),
                                                      rec(CmdJumpLine, ControllerMotor, 9)})
                                           << int(EstimateResult::Ending::Ended) << qint64(6000) << 2;
    }

    void endings()
    {
        QFETCH(motion::StoredProgram, program);
        QFETCH(int, ending);
        QFETCH(qint64, micros);
        QFETCH(int, line);
        const EstimateResult r = motion::estimate(program);
        QCOMPARE(int(r.ending), ending);
        switch (r.ending) {
        case EstimateResult::Ending::Ended:
        case EstimateResult::Ending::Cap:
            QCOMPARE(r.endMicros, micros);
            QCOMPARE(r.endLine, line);
            break;
        case EstimateResult::Ending::Cycle:
            if (micros > 0)
                QCOMPARE(r.cycleMicros, micros);
            QCOMPARE(r.cycleLine, line);
            QVERIFY(r.endMicros < 60000000);
            break;
        case EstimateResult::Ending::EndlessWait:
            QCOMPARE(r.cycleMicros, micros);
            QCOMPARE(r.endLine, line);
            QCOMPARE(r.waits.size(), std::size_t(1));
            QVERIFY(r.waits[0].endless);
            QCOMPARE(r.waits[0].line, line);
            break;
        }
    }

    void cycleOfABackAndForthMatchesOnePass()
    {
        // One pass: out and back again, each its own ramp; the cycle is
        // the time between two arrivals at the jump.
        const auto program = stored(setup(1) + std::vector<Record>{rec(CmdGoTo, 1, 800), waitMotor(1),
                                                                   rec(CmdGoTo, 1, 0), waitMotor(1),
                                                                   rec(CmdJumpLine, ControllerMotor, 5)});
        auto once = program;
        once.records[8] = rec(CmdEnd, ControllerMotor);
        const EstimateResult loop = motion::estimate(program);
        const EstimateResult single = motion::estimate(once);
        // Set-up (4 lines) runs once; a pass repeats lines 5..9.
        QCOMPARE(loop.cycleMicros, single.endMicros - 4000);
        // Line 5 is first reached after the set-up's four ticks.
        QCOMPARE(loop.cycleFromMicros, 4000);
        QCOMPARE(loop.motors[0].topSpeed, single.motors[0].topSpeed);
    }

    void waitsAreNamedWithTheirLines()
    {
        const TimedProgram p = timedPrograms()[8];
        QCOMPARE(p.name, "wait for an input");
        const EstimateResult r = motion::estimate(p.program, withScript(p.script));
        QCOMPARE(r.waits.size(), std::size_t(1));
        QCOMPARE(r.waits[0].line, 5);
        QCOMPARE(r.waits[0].input, 3);
        // True is the level that ends the wait, although the record itself loops on its own line
        // while input 3 is off.
        QCOMPARE(r.waits[0].level, true);
        QCOMPARE(r.waits[0].times, 1);
        QVERIFY(!r.waits[0].endless);
        // The script turns input 3 on at 0.6 s and the wait begins after the four set-up ticks, so
        // about 600000 - 4000 = 596000 µs, within 2 ms.
        QVERIFY(std::abs(r.waits[0].totalMicros - 596000) <= 2000);
        // 800 steps at 1600 a revolution.
        QCOMPARE(r.motors[0].travelSteps, 800.0);
        QCOMPARE(r.motors[0].travelRevs, 0.5);
        QVERIFY(r.motors[0].topSpeed > 0.5 && r.motors[0].topSpeed <= 2.0);
        QCOMPARE(r.motors[1].travelSteps, 0.0);
    }

    void samplesFollowTheMotors()
    {
        motion::EstimateOptions o;
        o.sampleEveryMs = 10;
        const TimedProgram p = timedPrograms()[1]; // long ramp
        const EstimateResult r = motion::estimate(p.program, o);
        QVERIFY(r.samples.size() > 50);
        QCOMPARE(r.samples.front().atMicros, 0);
        QCOMPARE(r.samples.back().atMicros, r.endMicros);
        QCOMPARE(r.samples.back().position[0], 8000.0);
        double top = 0;
        for (const auto &s : r.samples)
            top = std::max(top, s.speed[0]);
        // The long ramp sets v_max to 5000 milli-units, so the peak must come within 0.1 of 5.0
        // without going over it.
        QVERIFY(top > 4.9 && top <= 5.0);
        QCOMPARE(r.samples[10].line, 6); // waiting for the motor
    }

    void inputScript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Covers a comment line, a blank line, two settings on one line, a comma as the decimal
        // sign and a trailing comment.
        QTest::newRow("good") << "# start\n0 in1=1\n2.5 in3=1 in4=0\n\n1,25 in3=0  # comma\n" << "";
        QTest::newRow("no setting") << "1.0\n" << "line 1: an input setting is missing after the time (for example 1.0 in3=1)";
        QTest::newRow("input 7") << "0.5 in1=1\n1 in7=1\n" << "line 2: \"in7=1\" is no input setting: in1=0 ... in6=1";
        QTest::newRow("level 2") << "1 in3=2\n" << "line 1: \"in3=2\" is no input setting: in1=0 ... in6=1";
        QTest::newRow("negative") << "-1 in3=1\n" << "line 1: \"-1\" is no time in seconds (for example 2.5 in3=1)";
    }

    void inputScript()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        motion::InputScript s;
        std::string why;
        QCOMPARE(motion::InputScript::parse(text.toStdString(), s, &why), error.isEmpty());
        QCOMPARE(QString::fromStdString(why), error);
        if (error.isEmpty()) {
            // Sorted by time: the 1.25 s line, written after the 2.5 s line, comes second, and the
            // two settings at 2.5 s keep their written order.
            const std::vector<motion::InputEvent> expected{
                {0, 1, true}, {1250000, 3, false}, {2500000, 3, true}, {2500000, 4, false}};
            QVERIFY(s.events == expected);
        }
    }
};

KV512_TEST_MAIN(EstimateTest)
#include "tst_estimate.moc"
