/*
 * Tests IndexerSim directly through SimHarness, without a process or terminal. Each test builds a
 * program as EEPROM records, starts it with a frame and advances the simulated clock in 1 ms
 * steps. It then checks outputs, motor state, program line and the frames the device sent back.
 * Program-level tests cover loops, motion ramps, waits, input jumps, printing, jumps, homing,
 * braking and clearing. Device-level tests cover the console, EEPROM persistence and damage, the
 * firmware loader and reset.
 */
#include "TestMain.h"

#include "SimHarness.h"
#include "sim/SimConsole.h"
#include "motion/Units.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>

using namespace kv512;
using namespace kv512::test;
using sim::IndexerSim;

namespace {

// Motor 1 set up as the compiler wants it: drv, v_min, v_max, a_max.
// 200 steps per revolution at 1/8: 1600 microsteps per revolution.
std::vector<sim::Eeprom::Record> setup1()
{
    // goTo_reachesTargetWithinRampLimits expects the v_max 2000 and a_max 20000 given here to load
    // as 2 and 20 revolutions per second (squared) times 1600 microsteps.
    return {record(17, 1, 0x00000008, 200), record(1, 1, 100), record(2, 1, 2000), record(4, 1, 20000)};
}

sim::Eeprom programOf(const std::vector<sim::Eeprom::Record> &records)
{
    // Records fill the slots in order from 0, so count ends equal to records.size().
    sim::Eeprom e;
    for (const auto &r : records)
        e.records[std::size_t(e.count++)] = r;
    return e;
}

// Takes the left side by value so chained additions can append without touching the caller's
// vector.
std::vector<sim::Eeprom::Record> operator+(std::vector<sim::Eeprom::Record> a, const std::vector<sim::Eeprom::Record> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Byte 2 holds the full text length, but at most 7 characters fit in bytes 3 to 9 of the record.
sim::Eeprom::Record printUsb(const std::string &text)
{
    sim::Eeprom::Record r{};
    r[0] = 19;
    r[1] = 4;
    r[2] = std::uint8_t(text.size());
    for (std::size_t i = 0; i < text.size() && i < 7; ++i)
        r[3 + i] = std::uint8_t(text[i]);
    return r;
}

// Runs until the program ends or `limitMs` passes.
void runToEnd(SimHarness &h, int limitMs = 60000)
{
    // Each step is 1 ms of simulated time; the loop stops as soon as the program is no longer
    // running.
    for (int t = 0; t < limitMs && h.sim.running(); ++t)
        h.sim.step(1);
}

} // namespace

class SimProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void counterLoop_runsBodyCounterPlusOneTimes_data()
    {
        QTest::addColumn<int>("counter");
        QTest::newRow("0: once") << 0;
        QTest::newRow("1: twice") << 1;
        QTest::newRow("5: six times") << 5;
    }
    void counterLoop_runsBodyCounterPlusOneTimes()
    {
        QFETCH(int, counter);
        SimHarness h;
        h.sim.setEeprom(programOf({record(13, 4, counter), recordP(18, 4, {1}), printUsb("x"),
                                   record(14, 4, 3), record(10, 4)}));
        h.send(12, {4});
        runToEnd(h);
        QVERIFY(!h.sim.running());
        const auto all = h.frames();
        int texts = 0;
        QList<int> lines;
        for (const auto &f : all) {
            // Frames with code 14 carry printed text; those with code 15 carry the current line,
            // big-endian in payload bytes 1 and 2.
            if (f.code == 14)
                ++texts;
            if (f.code == 15)
                lines.append(f.payload[1] * 256 + f.payload[2]);
        }
        QCOMPARE(texts, counter + 1);
        // The loop counts the counter down, so it reads 0 once the program ends.
        QCOMPARE(h.sim.counter(), 0u);
        // Line reports, 0-based: 0, 1, then (2, 3) per pass, then the end.
        QList<int> expected{0, 1};
        for (int i = 0; i <= counter; ++i)
            expected << 2 << 3;
        expected << 4;
        QCOMPARE(lines, expected);
    }

    void goTo_reachesTargetWithinRampLimits()
    {
        SimHarness h;
        h.sim.setEeprom(programOf(setup1() + std::vector{record(8, 1, 20000), record(20, 4, 0x01000000),
                                                         recordP(15, 4, {1, 1}), record(10, 4)}));
        h.send(12, {4});
        const sim::SimMotor &m = h.sim.motor(1);
        // Registers from the program's units: 2 rev/s * 1600 / 15.2587890625.
        h.sim.step(5);
        QCOMPARE(m.vmax, int(2.0 * 1600 / sim::units::SpeedStep));
        QCOMPARE(m.amax, int(20.0 * 1600 / sim::units::AccelStep));
        const double vmax = m.vmax * sim::units::SpeedStep;
        const double vmin = m.vmin * sim::units::SpeedStep;
        // Largest speed change allowed in one 1 ms step.
        const double dvMax = m.amax * sim::units::AccelStep * 0.001;
        double lastV = m.velocity();
        double peak = 0;
        bool outputBeforeArrival = false;
        int t = 0;
        for (; t < 60000 && h.sim.running(); ++t) {
            h.sim.step(1);
            const double v = m.velocity();
            QVERIFY2(v <= vmax + 1e-6, qPrintable(QString("speed %1 above v_max %2").arg(v).arg(vmax)));
            QVERIFY(v >= 0.0);
            // Speed may jump between 0 and v_min when starting or stopping, so the ramp limit is
            // checked only while both samples are above v_min.
            if (lastV > vmin + 1e-6 && v > vmin + 1e-6)
                QVERIFY2(std::fabs(v - lastV) <= dvMax + 1e-6,
                         qPrintable(QString("speed jumped by %1 at %2 ms").arg(v - lastV).arg(t)));
            peak = std::max(peak, v);
            // Output 1 turning on while the motor is still busy would mean the wait did not hold
            // the program.
            if (h.sim.output(1) && m.busy())
                outputBeforeArrival = true;
            lastV = v;
        }
        QVERIFY(!h.sim.running());
        QCOMPARE(m.positionCounter(), 20000);
        QVERIFY(!m.busy());
        // An exact comparison: the ramp must reach the register speed, not merely come close to
        // it.
        QCOMPARE(peak, vmax);             // the ramp reached the cruise speed
        QVERIFY(!outputBeforeArrival);    // wait_motor held the program
        QVERIFY(h.sim.output(1));
    }

    void waitMotor_waitsForNamedMotorsOnly()
    {
        SimHarness h;
        // Motor 2 is slower and travels much farther than motor 1's 500 steps. The first wait
        // names motor 1 only and the second motor 2 only, so output 1 must come on while motor 2
        // is still moving.
        h.sim.setEeprom(programOf(setup1()
                                  + std::vector{record(17, 2, 0x00000008, 200), record(1, 2, 100), record(2, 2, 500),
                                                record(4, 2, 5000), record(8, 1, 500), record(8, 2, 30000),
                                                recordP(20, 4, {1, 0, 0}), recordP(15, 4, {1, 1}),
                                                recordP(20, 4, {0, 1, 0}), recordP(15, 4, {2, 1}), record(10, 4)}));
        h.send(12, {4});
        for (int t = 0; t < 60000 && !h.sim.output(1); ++t)
            h.sim.step(1);
        QVERIFY(h.sim.output(1));
        QVERIFY(!h.sim.motor(1).busy());
        QVERIFY(h.sim.motor(2).busy());     // motor 2 still on its way
        QVERIFY(!h.sim.output(2));
        // Lines, 0-based: 0 to 3 set up motor 1, 4 to 7 set up motor 2, 8 and 9 are the moves, 10
        // is the first wait, 11 sets output 1 and 12 is the second wait.
        QCOMPARE(h.sim.programLine(), 12);  // held on the second wait_motor
        runToEnd(h);
        QCOMPARE(h.sim.motor(2).positionCounter(), 30000);
        QVERIFY(h.sim.output(2));
    }

    void inputJump_interruptsOnChosenEdgeOnly_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("edge");
        QTest::addColumn<bool>("startLevel");
        QTest::addColumn<bool>("expectJump");
        QTest::newRow("input 1 rising, rises") << 1 << 1 << false << true;
        QTest::newRow("input 1 rising, falls") << 1 << 1 << true << false;
        QTest::newRow("input 2 falling, falls") << 2 << 0 << true << true;
        QTest::newRow("input 2 falling, rises") << 2 << 0 << false << false;
    }
    void inputJump_interruptsOnChosenEdgeOnly()
    {
        QFETCH(int, input);
        QFETCH(int, edge);
        QFETCH(bool, startLevel);
        QFETCH(bool, expectJump);

        SimHarness h;
        // Lines, 0-based: set output 1, wait 60000 ms, end, set output 2, end; a taken jump
        // reaches set output 2 and then the end.
        sim::Eeprom e = programOf({recordP(15, 4, {1, 1}), record(6, 4, 60000), record(10, 4),
                                   recordP(15, 4, {2, 1}), record(10, 4)});
        auto &s = e.inputJump[std::size_t(input - 1)];
        s = {1, 0, 4, std::uint8_t(edge), 0, 0, 0, 0, 0, 0};
        h.sim.setEeprom(e);
        h.sim.setInput(input, startLevel);
        h.send(12, {4});
        h.sim.step(50);
        QCOMPARE(h.sim.programLine(), 1); // waiting
        h.sim.setInput(input, !startLevel);
        h.sim.step(10);
        QCOMPARE(h.sim.output(2), expectJump);
        // A taken jump ends the program within the 10 ms; otherwise it is still waiting.
        QCOMPARE(h.sim.running(), !expectJump);
    }

    void inputJump_disabledSettingOrOtherInputIgnored()
    {
        SimHarness h;
        sim::Eeprom e = programOf({record(6, 4, 60000), record(10, 4), recordP(15, 4, {2, 1}), record(10, 4)});
        // Input 1's setting is disabled, input 2's setting is enabled but input 2 never changes,
        // and input 3 has no setting, so no jump may be taken.
        e.inputJump[0] = {0, 0, 3, 1, 0, 0, 0, 0, 0, 0}; // input 1 disabled
        e.inputJump[1] = {1, 0, 3, 1, 0, 0, 0, 0, 0, 0}; // input 2 enabled
        h.sim.setEeprom(e);
        h.send(12, {4});
        h.sim.step(5);
        h.sim.setInput(1, true);
        h.sim.setInput(3, true);
        h.sim.step(10);
        QVERIFY(h.sim.running());
        QVERIFY(!h.sim.output(2));
    }

    void inputJumpCommand_testsLevel()
    {
        SimHarness h;
        // if(in 4 on) jump 4; set_out 1; end; set_out 2; end
        sim::Eeprom::Record jump = record(16, 4, 4);
        // Byte 6 selects input 4 and byte 7 the level tested; on the first run input 4 is low, so
        // the jump falls through to set output 1.
        jump[6] = 4;
        jump[7] = 1;
        h.sim.setEeprom(programOf({jump, recordP(15, 4, {1, 1}), record(10, 4), recordP(15, 4, {2, 1}), record(10, 4)}));
        h.send(12, {4});
        runToEnd(h);
        QVERIFY(h.sim.output(1) && !h.sim.output(2));
        h.sim.setInput(4, true);
        h.send(12, {4});
        runToEnd(h);
        QVERIFY(h.sim.output(2));
    }

    void printUsb_sendsTextOnlyWhileUsbMessagesOn()
    {
        SimHarness h;
        h.sim.setEeprom(programOf({printUsb("a"), recordP(18, 4, {1}), printUsb("Hello"), recordP(18, 4, {0}),
                                   printUsb("c"), record(10, 4)}));
        h.send(12, {4});
        runToEnd(h);
        const auto texts = h.framesOf(14);
        QCOMPARE(texts.size(), 1);
        // Only the text printed between the two USB switches is sent; its payload is two leading
        // bytes (4 and the length 5) followed by the characters.
        QCOMPARE(texts[0].payload, (Bytes{4, 5, 'H', 'e', 'l', 'l', 'o'}));
        QCOMPARE(texts[0].status, 1);
    }

    void jumpLine_pastTheEndEndsProgram()
    {
        SimHarness h;
        h.sim.setEeprom(programOf({record(7, 4, 3), recordP(15, 4, {1, 1}), recordP(15, 4, {3, 1})}));
        h.send(12, {4});
        runToEnd(h, 100);
        QVERIFY(!h.sim.running());
        QVERIFY(!h.sim.output(1));
        QVERIFY(h.sim.output(3));
        // Line 4 = count + 1: past the end.
        h.sim.setEeprom(programOf({record(7, 4, 2), record(7, 4, 4), recordP(15, 4, {1, 1})}));
        h.send(12, {4});
        runToEnd(h, 100);
        QVERIFY(!h.sim.running());
        QVERIFY(!h.sim.output(1));
    }

    void waitMs_waitsThatLong()
    {
        SimHarness h;
        h.sim.setEeprom(programOf({record(6, 4, 250), recordP(15, 4, {1, 1}), record(10, 4)}));
        h.send(12, {4});
        // After 240 ms of the 250 ms wait output 1 is still off; after 260 ms it is on.
        h.sim.step(240);
        QVERIFY(!h.sim.output(1));
        h.sim.step(20);
        QVERIFY(h.sim.output(1));
    }

    void home_endsAtZeroAfterLeavingTheSwitch()
    {
        SimHarness h;
        // Moves to 3000, waits, homes with the two given values, then waits again. The loop
        // records whether the motor ever entered its HomeRelease motion on the way back to zero.
        h.sim.setEeprom(programOf(setup1() + std::vector{record(8, 1, 3000), record(20, 4, 0x01000000),
                                                         record(9, 1, 1000, 100), record(20, 4, 0x01000000),
                                                         record(10, 4)}));
        h.send(12, {4});
        bool passedSwitch = false;
        for (int t = 0; t < 60000 && h.sim.running(); ++t) {
            h.sim.step(1);
            if (h.sim.motor(1).motion() == sim::SimMotor::Motion::HomeRelease)
                passedSwitch = true;
        }
        QVERIFY(passedSwitch);
        QCOMPARE(h.sim.motor(1).positionCounter(), 0);
        QVERIFY(!h.sim.motor(1).busy());
    }

    void brakeRamps_stopHaltsAtOnce()
    {
        SimHarness h;
        h.sim.setEeprom(programOf(setup1() + std::vector{record(3, 1, 1500), record(6, 4, 500), record(11, 1),
                                                         record(6, 4, 5000)}));
        h.send(12, {4});
        // The 520 steps cover the 500 ms wait, so record 11 is in effect soon after and the speed
        // should be falling 3 ms later.
        h.sim.step(520);
        const sim::SimMotor &m = h.sim.motor(1);
        const double cruise = m.velocity();
        QVERIFY(cruise > 0);
        h.sim.step(3);
        QVERIFY(m.velocity() > 0 && m.velocity() < cruise); // ramping down
        h.sim.step(2000);
        QVERIFY(!m.busy());

        // After these two station frames motor 1 moves again, giving the next program something to
        // halt.
        h.send(13, {4});
        h.send(8, {1, 0, 0, 0, 100});
        h.sim.step(1000);
        QVERIFY(m.velocity() > 0);
        h.sim.setEeprom(programOf({record(12, 1), record(10, 4)}));
        h.send(12, {4});
        // Within 2 ms record 12 must bring the speed to exactly 0, with no ramp down.
        h.sim.step(2);
        QCOMPARE(m.velocity(), 0.0);
        QVERIFY(!m.busy());
    }

    void clearMotorAndOutputs_andEnable()
    {
        SimHarness h;
        // After the move to 800 and its wait, the motor-clear record brings the position counter
        // back to 0; output 8 and the enable output are set after it and must stay on.
        h.sim.setEeprom(programOf(setup1() + std::vector{record(8, 1, 800), record(20, 4, 0x01000000),
                                                         recordP(22, 4, {1, 0, 0}), recordP(15, 4, {8, 1}),
                                                         recordP(5, 4, {1}), record(10, 4)}));
        h.send(12, {4});
        runToEnd(h);
        QCOMPARE(h.sim.motor(1).positionCounter(), 0);
        QVERIFY(h.sim.output(8));
        QVERIFY(h.sim.enableOutput());
    }

    void runAndStopInputs_startAndStopProgram()
    {
        SimHarness h;
        h.sim.setEeprom(programOf({record(6, 4, 60000), record(10, 4)}));
        sim::SimConsole console(h.sim);
        console.execute("run");
        QVERIFY(h.sim.running());
        h.sim.step(10);
        console.execute("stop");
        QVERIFY(!h.sim.running());
        // While the stop input is high, run does nothing; releasing it and raising the run input
        // then starts the program.
        console.execute("in stop 1");
        console.execute("run");
        QVERIFY(!h.sim.running()); // STOP held
        console.execute("in stop 0");
        console.execute("in run 1");
        QVERIFY(h.sim.running());
    }

    void console_commandsReachTheDevice_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("understood");
        QTest::newRow("in 3 1") << "in 3 1" << true;
        QTest::newRow("in 7 1") << "in 7 1" << false;
        QTest::newRow("in 3 x") << "in 3 x" << false;
        QTest::newRow("drop 2") << "drop 2" << true;
        QTest::newRow("drop -1") << "drop -1" << false;
        QTest::newRow("delay 50") << "delay 50" << true;
        QTest::newRow("corrupt") << "corrupt" << true;
        QTest::newRow("noise 4") << "noise 4" << true;
        QTest::newRow("pace on") << "pace on" << true;
        QTest::newRow("bogus") << "bogus" << false;
    }
    void console_commandsReachTheDevice()
    {
        QFETCH(QString, line);
        QFETCH(bool, understood);
        SimHarness h;
        sim::SimConsole console(h.sim);
        const auto r = console.execute(line.toStdString());
        // A line counts as not understood when its reply starts with "unknown command" or "inputs
        // are"; "in 7 1" and "in 3 x" must get one of those.
        QCOMPARE(QString::fromStdString(r.text).startsWith("unknown command")
                     || QString::fromStdString(r.text).startsWith("inputs are"),
                 !understood);
        if (line == "in 3 1")
            QVERIFY(h.sim.input(3));
        if (line == "drop 2")
            QCOMPARE(h.sim.repliesToDrop(), 2);
        if (line == "delay 50")
            QCOMPARE(h.sim.replyDelay(), 50);
        if (line == "pace on")
            QVERIFY(h.sim.paced());
        // "noise 4" must leave 4 bytes waiting in the device's output.
        if (line == "noise 4")
            QCOMPARE(int(h.sim.takeOutput().size()), 4);
    }

    void console_hangupPlugQuitAreActions()
    {
        SimHarness h;
        sim::SimConsole console(h.sim);
        auto r = console.execute("hangup 500");
        QCOMPARE(r.action, sim::SimConsole::Action::HangUp);
        QCOMPARE(r.replugAfterMs, 500);
        // Without a delay argument, hangup reports -1 as its replug delay.
        QCOMPARE(console.execute("hangup").replugAfterMs, -1);
        QCOMPARE(console.execute("plug").action, sim::SimConsole::Action::Plug);
        QCOMPARE(console.execute("quit").action, sim::SimConsole::Action::Quit);
        QVERIFY(console.execute("help").text.find("hangup") != std::string::npos);
    }

    void eeprom_survivesRestart()
    {
        QTemporaryDir dir;
        // The file sits in a subfolder that does not exist yet, so the first harness must create
        // it when storing.
        const std::string path = (dir.path() + "/kv512-sim/eeprom.bin").toStdString();
        const auto r1 = record(8, 2, -100);
        const Bytes header{4, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        {
            SimHarness h(path);
            h.send(16, header);
            Bytes block{4, 0, 1};
            block.insert(block.end(), r1.begin(), r1.end());
            h.send(17, block);
            h.send(18, {4});
            // Header, block and finish each get one reply frame.
            QCOMPARE(h.frames().size(), 3);
        }
        {
            SimHarness h(path);
            // The second harness loads the file at construction and must report no load error.
            QVERIFY(h.sim.eepromError().empty());
            h.send(19, {4});
            QCOMPARE(h.framesOf(19).value(0).payload, header);
            h.send(20, {4, 0, 1});
            Bytes expected{4, 0, 1};
            expected.insert(expected.end(), r1.begin(), r1.end());
            QCOMPARE(h.framesOf(20).value(0).payload, expected);
        }
        // Written through a temporary file: nothing else is left behind.
        QCOMPARE(QDir(dir.path() + "/kv512-sim").entryList(QDir::Files), QStringList{"eeprom.bin"});
    }

    void eeprom_unfinishedWriteStillStoredAfterQuiet()
    {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/eeprom.bin").toStdString();
        {
            SimHarness h(path);
            Bytes header(23, 0);
            header[0] = 4;
            // A header announcing 5 records, with no blocks or finish frame after it.
            header[2] = 5;
            h.send(16, header);
            // Once the EEPROM has been quiet for longer than EepromFlushMs, the unfinished write
            // must be on disk anyway.
            h.sim.step(IndexerSim::EepromFlushMs + 1);
            QVERIFY(QFile::exists(QString::fromStdString(path)));
        }
        sim::Eeprom e;
        QVERIFY(sim::EepromFile::load(path, e));
        QCOMPARE(e.count, 5);
    }

    void eeprom_damagedFileStartsEmptyWithReason()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/eeprom.bin";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not an eeprom");
        f.close();
        SimHarness h(path.toStdString());
        // A file that cannot be read as an EEPROM gives a reason text and an empty EEPROM, and the
        // header read back reports 0 records.
        QVERIFY(!h.sim.eepromError().empty());
        QCOMPARE(h.sim.eeprom().count, 0);
        h.send(19, {4});
        QCOMPARE(h.framesOf(19).value(0).payload[2], std::uint8_t(0));
    }

    void firmwareLoader_acceptsImage()
    {
        SimHarness h;
        h.send(21, {4});
        QCOMPARE(h.framesOf(21).size(), 1);
        // The first loader request is answered but only arms the loader, which then waits for the
        // request to be repeated.
        QCOMPARE(h.sim.loader(), IndexerSim::Loader::AwaitRepeat);
        h.send(2, {4}); // the boot loader answers nothing else
        h.sim.step(1000);
        QVERIFY(h.frames().isEmpty());
        // The repeat is fed as a raw encoded frame with status 0 and is answered with code 23.
        h.sim.receive(frame::encode(21, 0, {4})); // the station's repeated frame
        auto f = h.frames();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].code, 23);

        const Bytes leadIn{0x00};
        h.sim.receive(leadIn);
        h.sim.step(1000);
        Bytes image(1000);
        // Byte i is i × 7 truncated to 8 bits, so the image holds varied values; bytes 10 to 12
        // are then forced to 0xFF.
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = std::uint8_t(i * 7);
        image[10] = 0xFF;
        image[11] = 0xFF;
        image[12] = 0xFF; // sync bytes inside the image are plain data
        h.sim.receive(image);
        // The image counts as complete only after LoaderQuietMs of silence: no reply 10 ms before
        // that, and a reply with code 24 by 10 ms after.
        h.sim.step(IndexerSim::LoaderQuietMs - 10);
        QVERIFY(h.frames().isEmpty());
        h.sim.step(20);
        f = h.frames();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].code, 24);
        QCOMPARE(h.sim.lastImage(), image);
        QCOMPARE(h.sim.loader(), IndexerSim::Loader::Off);
        // With the loader off, ordinary frames are answered again.
        h.send(11, {4}); // back to frames
        QCOMPARE(h.framesOf(11).size(), 1);
    }

    void firmwareLoader_refusesEmptyOrOversizedImage_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("reply");
        // An empty image is refused with 25; sizes from 1 to 32768 bytes are accepted with 24, and
        // 32769 is refused again.
        QTest::newRow("empty") << 0 << 25;
        QTest::newRow("one byte") << 1 << 24;
        QTest::newRow("32 KB") << 32768 << 24;
        QTest::newRow("32 KB + 1") << 32769 << 25;
    }
    void firmwareLoader_refusesEmptyOrOversizedImage()
    {
        QFETCH(int, size);
        QFETCH(int, reply);
        SimHarness h;
        h.send(21, {4});
        // Both loader requests are sent as ordinary frames here, and each gets a reply.
        h.send(21, {4});
        QCOMPARE(h.frames().size(), 2);
        h.sim.receive(Bytes{0xAA}); // lead-in
        h.sim.step(1000);
        h.sim.receive(Bytes(std::size_t(size), 0x5A));
        h.sim.step(IndexerSim::LoaderQuietMs + 10);
        const auto f = h.frames();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].code, reply);
    }

    void reset_acknowledgesThenSendsReady()
    {
        SimHarness h;
        h.sim.setEeprom(programOf({record(6, 4, 60000), record(10, 4)}));
        h.send(12, {4});
        // These frames give the device state that the reset must clear, as the checks after the
        // restart show; h.frames() then drains their replies.
        h.send(3, {4, 2, 1});
        h.send(9, {1, 0, 0, 0x10, 0});
        h.frames();
        h.send(22, {4});
        auto f = h.frames();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].code, 22);
        // The reset is acknowledged at once with code 22, and a code 10 frame with status 0
        // follows only after RestartMs.
        h.sim.step(IndexerSim::RestartMs + 1);
        f = h.frames();
        QCOMPARE(f.size(), 1);
        QCOMPARE(f[0].code, 10);
        QCOMPARE(f[0].status, 0);
        QVERIFY(!h.sim.running());
        QVERIFY(!h.sim.output(2));
        QCOMPARE(h.sim.motor(1).positionCounter(), 0);
        // The reset clears the running program, outputs and position, but the stored program keeps
        // its 2 records.
        QCOMPARE(h.sim.eeprom().count, 2); // the EEPROM stays
    }
};

KV512_TEST_MAIN(SimProgramTest)
#include "tst_simprogram.moc"
