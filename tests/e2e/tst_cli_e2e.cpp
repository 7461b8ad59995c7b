// kv512 against the real kv512-sim: both run as processes of their own, the
// simulator announced in a private runtime folder that kv512 is pointed at.
#include "TestMain.h"

#include "../cli/Kv512Process.h"
#include "../cli/ProgramFixtures.h"
#include "SimProcess.h"
#include "cli/Cli.h"

#include <csignal>
#include <cstdio>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <memory>

using namespace kv512;

namespace {

// Milliseconds: the longest any test waits for a process, a reply or an announcement.
constexpr int LongWait = 30000;

// Exit codes as kv512 --help documents them.
enum : int { Ok = 0, ProgramErrors = 1, Usage = 2, BadFile = 3, NoDevice = 4, NoAnswer = 5, Different = 6, Busy = 7,
              Ambiguous = 8 };

// The result of one finished kv512 run: code stays -1 when it did not finish within LongWait, and
// is -2 when it did not exit normally.
struct Result
{
    int code = -1;
    QByteArray out;
    QString err;
};

} // namespace

class CliE2eTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SimProcess> sim;
    // One temporary folder for the whole test object; files of the same name are rewritten from
    // one test to the next.
    QTemporaryDir dir;

    QString file(const QString &name) const { return dir.filePath(name); }
    // Writes the program in its file encoding and returns the path, ready to pass as an argument.
    QString programFile(const QString &name, const ProgramBuffer &program)
    {
        const QString path = file(name);
        test::writeBytes(path, ProgramFile::encode(program));
        return path;
    }

    // The test's own environment, with the runtime folder swapped for the simulator's, so kv512
    // finds only the devices this test started.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sim->runtime.path());
        return env;
    }

    // For runs that last: the caller reads, signals and waits on the process itself.
    void startKv512(QProcess &p, const QStringList &args)
    {
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(KV512_BINARY), args);
        QVERIFY(p.waitForStarted(5000));
    }

    Result kv512(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(KV512_BINARY), args);
        Result r;
        // On time-out the process is killed and waited for, and r comes back with code -1 and no
        // output.
        if (!p.waitForFinished(LongWait)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A crash or kill gives -2, so it can never be mistaken for a documented exit code.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Types a line on the simulator's terminal and waits until its stdout shows answer; the output
    // is accumulated because the answer may arrive split across reads.
    bool simCommand(const QByteArray &line, const QByteArray &answer)
    {
        QByteArray seen;
        if (!sim->command(line))
            return false;
        QElapsedTimer t;
        t.start();
        // Each read waits at most 50 ms, so the deadline is checked often, even when the simulator
        // stays silent.
        while (t.elapsed() < LongWait) {
            sim->process.waitForReadyRead(50);
            seen += sim->process.readAllStandardOutput();
            if (seen.contains(answer))
                return true;
        }
        return false;
    }

    // A running status --watch has printed its first status (it holds the device).
    static bool firstStatusShown(QProcess &watch)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("program:") && t.elapsed() < LongWait) {
            watch.waitForReadyRead(100);
            out += watch.readAllStandardOutput();
        }
        return out.contains("program:");
    }

    // The device path is the second line of the announcement; value(1) gives an empty string when
    // there is no such line, which startSim checks for.
    QString devicePath(const QString &announcementOther = {})
    {
        const QStringList lines = test::SimProcess::announcementLines(sim->waitForAnnouncement(announcementOther));
        return lines.value(1);
    }

    void startSim(const QStringList &args = {})
    {
        sim = std::make_unique<test::SimProcess>();
        // Not quiet: the terminal commands answer on stdout.
        QVERIFY(sim->start(args));
        QVERIFY(!devicePath().isEmpty());
    }

private slots:
    // A fresh simulator for each test, so a program, a delay or a dropped link from one test never
    // reaches the next.
    void init()
    {
        startSim();
    }

    void cleanup()
    {
        // Dropping the process object ends that test's simulator before the next init starts
        // another.
        sim.reset();
    }

    void writeThenVerify_equal_andReadGivesTheFileBytes()
    {
        const QString source = programFile("p.pri", test::soundProgram());
        const Result w = kv512({"write", source});
        QVERIFY2(w.code == Ok, qPrintable(w.err));
        // Write is quiet on stdout; its summary goes to stderr.
        QVERIFY(w.out.isEmpty());
        QVERIFY2(w.err.contains(QStringLiteral("9 commands written")), qPrintable(w.err));
        // The pipe is no terminal, so the carriage returns of the in-place bar must be absent.
        QVERIFY2(!w.err.contains(QLatin1Char('\r')), "no progress bar when stderr is no terminal");

        const Result v = kv512({"verify", source});
        QVERIFY2(v.code == Ok, qPrintable(v.err));
        QVERIFY(v.out.isEmpty());

        const Result r = kv512({"read", file("back.pri")});
        QVERIFY2(r.code == Ok, qPrintable(r.err));
        // Read back into a file, the bytes equal the file written, header included.
        QCOMPARE(test::readBytes(file("back.pri")), test::readBytes(source));

        // "-" sends the read to stdout, again with the file's exact bytes.
        const Result toStdout = kv512({"read", "-"});
        QCOMPARE(toStdout.code, Ok);
        QCOMPARE(toStdout.out, test::readBytes(source));
    }

    void verify_afterAChangeOfOneCommand_namesThatLine()
    {
        ProgramBuffer program = test::soundProgram();
        // --verify reads the program back after writing; exit Ok means the two matched.
        QCOMPARE(kv512({"write", "--verify", programFile("p.pri", program)}).code, Ok);
        program.writeValueA(5, 3001);   // line 6: go_to 3000 -> 3001
        const Result v = kv512({"verify", programFile("changed.pri", program)});
        QCOMPARE(v.code, Different);
        QVERIFY2(v.err.contains(QStringLiteral("line 6 differs")), qPrintable(v.err));
        QVERIFY2(v.err.contains(QStringLiteral("3001")), qPrintable(v.err));
        // The difference is reported in a single line of stderr.
        QCOMPARE(v.err.count(QLatin1Char('\n')), 1);

        // The same program with one command fewer: the count is named instead of a line.
        program.setCommandCount(8);
        const Result shorter = kv512({"verify", programFile("shorter.pri", program)});
        QCOMPARE(shorter.code, Different);
        QVERIFY2(shorter.err.contains(QStringLiteral("the file has 8 commands, the device 9")), qPrintable(shorter.err));
    }

    void writeVerify_wornEepromCell_namesTheLine()
    {
        // The simulator stores record 4 with one bit wrong, so only the read-back of write
        // --verify can find it.
        QVERIFY(simCommand("corrupt-record 4", "stored with one bit wrong"));
        const Result w = kv512({"write", "--verify", programFile("p.pri", test::soundProgram())});
        QCOMPARE(w.code, Different);
        // The message names the command and its line in the form shown here.
        QVERIFY2(w.err.contains(QStringLiteral("rozkaz 4 (linia 004)")), qPrintable(w.err));
    }

    // Each row may first type a line on the simulator, then runs kv512 and expects one exit code
    // and a part of the message.
    void exitCodes_ofEachDeviceFailure_data()
    {
        QTest::addColumn<QByteArray>("simLine");     // typed on the simulator's terminal first
        QTest::addColumn<QByteArray>("simAnswer");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("messagePart");

        // After "drop" the simulator stops answering, so the write times out partway and kv512
        // warns that the EEPROM is incomplete.
        QTest::newRow("no answer to a write") << QByteArray("drop 100000") << QByteArray("dropping")
                                              << QStringList{"write", "p.pri"} << int(NoAnswer)
                                              << "did not answer; the indexer's EEPROM holds an incomplete program";
        QTest::newRow("no answer to status") << QByteArray("drop 100000") << QByteArray("dropping")
                                             << QStringList{"status"} << int(NoAnswer) << "status: the device did not answer";
        QTest::newRow("no answer to run") << QByteArray("drop 100000") << QByteArray("dropping")
                                          << QStringList{"run"} << int(NoAnswer) << "run: the device did not answer";
        // No simulator line: these failures come before kv512 talks to any device.
        QTest::newRow("errors before the device") << QByteArray() << QByteArray()
                                                  << QStringList{"write", "errors.pri"} << int(ProgramErrors)
                                                  << "nothing was written";
        QTest::newRow("bad file before the device") << QByteArray() << QByteArray()
                                                    << QStringList{"verify", "short.pri"} << int(BadFile)
                                                    << "shorter than the 30-byte header";
        // A path that is no announced device gives NoDevice, not a time-out.
        QTest::newRow("unknown device path") << QByteArray() << QByteArray()
                                             << QStringList{"--device", "/dev/tty", "stop"} << int(NoDevice)
                                             << "no Kalvitor KV512 at /dev/tty";
        QTest::newRow("usage") << QByteArray() << QByteArray() << QStringList{"status", "--fast"} << int(Usage)
                               << "unknown option";
    }

    void exitCodes_ofEachDeviceFailure()
    {
        QFETCH(QByteArray, simLine);
        QFETCH(QByteArray, simAnswer);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, messagePart);
        programFile("p.pri", test::soundProgram());
        // A single go_to program that kv512 rejects before writing, giving ProgramErrors.
        programFile("errors.pri", test::programOf({CommandRecord::make(CmdGoTo, 1, 5)}));
        // 12 bytes, fewer than the 30-byte header, so verify fails with BadFile.
        test::writeBytes(file("short.pri"), QByteArray(12, '\0'));
        // Bare .pri names in the row become paths in the test folder.
        for (QString &a : args)
            if (a.endsWith(QLatin1String(".pri")))
                a = file(a);
        if (!simLine.isEmpty())
            QVERIFY(simCommand(simLine, simAnswer));
        const Result r = kv512(args);
        QCOMPARE(r.code, exitCode);
        QVERIFY2(r.err.contains(messagePart), qPrintable(r.err));
        // Failures never print to stdout.
        QVERIFY(r.out.isEmpty());
    }

    void linkLostMidWrite_reportsTheEepromIncomplete()
    {
        // 5 ms a reply: 300 commands take about 1.5 s, the hang-up comes first.
        QVERIFY(simCommand("delay 5", "delayed"));
        QProcess p;
        // 300 commands at 5 ms a reply take about 1.5 s, so the hang-up 400 ms in lands partway
        // through.
        startKv512(p, {"write", programFile("long.pri", test::longProgram(300))});
        QTest::qWait(400);
        QVERIFY(sim->command("hangup"));
        QVERIFY(p.waitForFinished(LongWait));
        // A lost link shares the NoAnswer exit code with a silent device.
        QCOMPARE(p.exitCode(), int(NoAnswer));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("the link to the device was lost"))
                     && err.contains(QStringLiteral("incomplete program")),
                 qPrintable(err));
    }

    // Another simulator announced in the same runtime folder, with its own
    // state folder and serial number.
    std::unique_ptr<QProcess> startSecondSim(QTemporaryDir &state, const QStringList &args)
    {
        // Runs another simulator with --quiet in the same runtime folder; returns nullptr if it
        // has not started within 5 s.
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(QStringLiteral(KV512_SIM_BINARY), QStringList{"--quiet", "--state-dir", state.path()} + args);
        return p->waitForStarted(5000) ? std::move(p) : nullptr;
    }

    // Polls every 20 ms until n announcement files exist or LongWait runs out; it fails nothing
    // itself, the checks after it do.
    void waitForAnnouncements(int n)
    {
        QElapsedTimer t;
        t.start();
        while (QDir(sim->devicesDir()).entryList(QDir::Files).size() < n && t.elapsed() < LongWait)
            QTest::qWait(20);
    }

    void threeDevices_eachCommandBySerialNumberReachesItsSimulator()
    {
        // Replaces the simulator that init started, so the one serial here is SIM-A.
        startSim({"--serial", "SIM-A"});
        QTemporaryDir stateB, stateC;
        auto b = startSecondSim(stateB, {"--serial", "SIM-B"});
        auto c = startSecondSim(stateC, {"--serial", "SIM-C"});
        QVERIFY(b && c);
        waitForAnnouncements(3);

        // None chosen: the distinct exit code, every serial number named.
        const Result none = kv512({"status"});
        QCOMPARE(none.code, int(Ambiguous));
        for (const char *serial : {"SIM-A", "SIM-B", "SIM-C"})
            QVERIFY2(none.err.contains(QLatin1String(serial)), qPrintable(none.err));
        QVERIFY2(none.err.contains(QStringLiteral("3 devices found")) && none.err.contains("--device SERIAL"),
                 qPrintable(none.err));
        QCOMPARE(none.err.count('\n'), 1);

        const Result listed = kv512({"devices"});
        QCOMPARE(listed.code, Ok);
        // One line per device, tab-separated: serial number, device name and a path under
        // /dev/pts/.
        QCOMPARE(listed.out.count('\n'), 3);
        for (const char *serial : {"SIM-A", "SIM-B", "SIM-C"})
            QVERIFY(listed.out.contains(QByteArray(serial) + "\tKalvitor KV512\t/dev/pts/"));
        const QJsonArray json = QJsonDocument::fromJson(kv512({"devices", "--json"}).out).array();
        QStringList jsonSerials;
        for (const QJsonValue &v : json)
            jsonSerials << v.toObject().value("serialNumber").toString();
        // The JSON order is not relied on; sorting makes the comparison exact.
        jsonSerials.sort();
        QCOMPARE(jsonSerials, (QStringList{"SIM-A", "SIM-B", "SIM-C"}));

        // Each simulator gets a program of its own length, by serial number.
        const std::map<QString, QString> programs = {
            {"SIM-A", programFile("a.pri", test::longProgram(3))},
            {"SIM-B", programFile("b.pri", test::longProgram(5))},
            {"SIM-C", programFile("c.pri", test::longProgram(7))},
        };
        struct Step
        {
            QStringList args;
            int code;
            QString errPart;
        };
        // Writes and verifies each program on its own device, then crosses them: SIM-A's 3-command
        // file against SIM-B's 5 commands must differ, and an unknown serial gives NoDevice.
        const Step table[] = {
            {{"--device", "SIM-A", "write", programs.at("SIM-A")}, Ok, "written"},
            {{"--device", "SIM-B", "write", programs.at("SIM-B")}, Ok, "written"},
            {{"--device", "SIM-C", "write", programs.at("SIM-C")}, Ok, "written"},
            {{"--device", "SIM-A", "verify", programs.at("SIM-A")}, Ok, "equal"},
            {{"--device", "SIM-B", "verify", programs.at("SIM-B")}, Ok, "equal"},
            {{"--device", "SIM-C", "verify", programs.at("SIM-C")}, Ok, "equal"},
            {{"--device", "SIM-B", "verify", programs.at("SIM-A")}, Different, "the file has 3 commands, the device 5"},
            {{"--device", "SIM-C", "run"}, Ok, "program running"},
            {{"--device", "SIM-D", "status"}, NoDevice, "no Kalvitor KV512 with serial number or path SIM-D"},
        };
        for (const Step &step : table) {
            const Result r = kv512(step.args);
            QVERIFY2(r.code == step.code && r.err.contains(step.errPart),
                     qPrintable(step.args.join(' ') + " -> " + QString::number(r.code) + ": " + r.err));
        }
        // Read back by serial number: each holds its own program.
        for (const auto &[serial, path] : programs) {
            const Result r = kv512({"--device", serial, "read", "-"});
            QVERIFY2(r.code == Ok, qPrintable(serial + ": " + r.err));
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Each device's read equals exactly the file written to it, so no write went to
            // another simulator.
            QVERIFY2(r.out == f.readAll(), qPrintable(serial));
        }
        // Each simulator has its own input on (typed on its terminal); the
        // status by serial number shows exactly that one.
        QVERIFY(sim->command("in 1 1"));
        // The extra simulators are plain processes, so their terminal lines go straight to stdin.
        b->write("in 2 1\n");
        c->write("in 3 1\n");
        QVERIFY(b->waitForBytesWritten(5000) && c->waitForBytesWritten(5000));
        // A short pause lets the three simulators apply their inputs before status is asked.
        QTest::qWait(200);
        const char *serials[] = {"SIM-A", "SIM-B", "SIM-C"};
        for (int k = 0; k < 3; ++k) {
            const Result r = kv512({"--device", serials[k], "status", "--json"});
            QVERIFY2(r.code == Ok, qPrintable(r.err));
            const QJsonArray inputs = QJsonDocument::fromJson(r.out).object().value("inputs").toArray();
            // Simulator k has only input k + 1 on, which sits at index k of the JSON array: SIM-B
            // has input 2 on, at index 1.
            for (int i = 0; i < 3; ++i)
                QVERIFY2(inputs.at(i).toBool() == (i == k), serials[k]);
        }
        // A path still picks one.
        const QString pathOfA = devicePath();
        const Result byPath = kv512({"--device", pathOfA, "verify", programs.at("SIM-A")});
        QVERIFY2(byPath.code == Ok, qPrintable(byPath.err));

        // The extra simulators are ended with SIGTERM and waited for, so none outlives the test.
        for (QProcess *p : {b.get(), c.get()}) {
            ::kill(pid_t(p->processId()), SIGTERM);
            QVERIFY(p->waitForFinished(10000));
        }
    }

    void aSerialNumberTwoSimulatorsShare_isAmbiguous_thePathPicks()
    {
        startSim({"--serial", "TWIN"});
        QTemporaryDir state;
        auto twin = startSecondSim(state, {"--serial", "TWIN"});
        QVERIFY(twin);
        waitForAnnouncements(2);
        // Two devices share the serial, so kv512 refuses and asks for --device PATH.
        const Result r = kv512({"--device", "TWIN", "status"});
        QCOMPARE(r.code, int(Ambiguous));
        QVERIFY2(r.err.contains(QStringLiteral("2 devices carry serial number TWIN")) && r.err.contains("--device PATH"),
                 qPrintable(r.err));
        // The path of the first simulator still picks one of the twins.
        const Result picked = kv512({"--device", devicePath(), "status"});
        QVERIFY2(picked.code == Ok, qPrintable(picked.err));
        ::kill(pid_t(twin->processId()), SIGTERM);
        QVERIFY(twin->waitForFinished(10000));
    }

    void runStopAndStatus_json()
    {
        QCOMPARE(kv512({"write", programFile("p.pri", test::soundProgram())}).code, Ok);
        const Result run = kv512({"run"});
        QVERIFY2(run.code == Ok && run.err.contains(QStringLiteral("program running")), qPrintable(run.err));

        const Result status = kv512({"status", "--json"});
        QVERIFY2(status.code == Ok, qPrintable(status.err));
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(status.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The JSON shape: 3 motors numbered from 1, each with a position, 7 outputs, 2 relays and
        // 6 inputs.
        QCOMPARE(o.value("motors").toArray().size(), 3);
        QCOMPARE(o.value("motors").toArray().at(0).toObject().value("motor").toInt(), 1);
        QVERIFY(o.value("motors").toArray().at(0).toObject().contains("position"));
        QCOMPARE(o.value("outputs").toArray().size(), 7);
        QCOMPARE(o.value("relays").toArray().size(), 2);
        QCOMPARE(o.value("inputs").toArray().size(), 6);
        QVERIFY(o.value("run").isBool() && o.value("stop").isBool());
        QCOMPARE(o.value("programRunning").toBool(), true);

        const Result stop = kv512({"stop"});
        QVERIFY2(stop.code == Ok && stop.err.contains(QStringLiteral("program stopped")), qPrintable(stop.err));
        const Result text = kv512({"status"});
        QCOMPARE(text.code, Ok);
        // Without --json, status goes to stdout as text lines.
        QVERIFY2(text.out.contains("motor 3: position") && text.out.contains("program: stopped"), text.out.constData());
    }

    // cli::run is called in this process, so a temporary file can stand in for stderr while
    // errIsTerminal is forced either way.
    void progressBar_onStderrOnlyWhenItIsATerminal_labelledByPhase()
    {
        const QString path = programFile("long.pri", test::longProgram(120));
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        // In-process runs read this process's environment, so the runtime folder is swapped here
        // and set back at the end.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sim->runtime.path()));
        const auto run = [](const QStringList &args, bool terminal, QByteArray &err) {
            cli::Streams s;
            s.out = std::tmpfile();
            s.err = std::tmpfile();
            s.errIsTerminal = terminal;
            const int code = cli::run(args, s);
            std::rewind(s.err);
            // Reads at most 64 KiB (1 << 16) of stderr, then truncates to what fread returned.
            err = QByteArray(1 << 16, '\0');
            err.truncate(qsizetype(std::fread(err.data(), 1, std::size_t(err.size()), s.err)));
            std::rewind(s.out);
            const bool quiet = std::fgetc(s.out) == EOF;   // nothing on stdout
            std::fclose(s.out);
            std::fclose(s.err);
            // Any byte on stdout turns the result into -1, so the QCOMPARE against Ok also checks
            // stdout was empty.
            return quiet ? code : -1;
        };
        for (const bool terminal : {true, false}) {
            QByteArray err;
            QCOMPARE(run({"write", "--verify", path}, terminal, err), int(Ok));
            if (terminal) {
                // Drawn in place, the write and its read-back each on a line
                // of its own under its name, each from empty to full.
                QVERIFY2(err.startsWith("\rwrite  ["), err.left(80).constData());
                QCOMPARE(err.count("] 120/120"), 2);
                // The bar is 40 cells wide and drawn once empty for each phase.
                QCOMPARE(err.count("\rwrite  [........................................] 0/120"), 1);
                QCOMPARE(err.count("\rverify [........................................] 0/120"), 1);
                // Halfway: 60 of 120 commands is 60 / 120 * 40 = 20 filled cells.
                QVERIFY(err.contains("\rwrite  [####################....................] 60/120"));
                // The full write bar ends its line before the verify bar starts.
                QVERIFY(err.contains("] 120/120\n\rverify ["));
                QVERIFY(err.contains("\rverify [########################################] 120/120\nkv512: 120 commands "
                                     "written"));
            } else {
                QVERIFY2(!err.contains('\r') && !err.contains('['), err.constData());
            }
        }
        // A read shows nothing until the header gives the command count.
        QByteArray err;
        QCOMPARE(run({"read", file("back.pri")}, true, err), int(Ok));
        // A read draws its first bar only once the header gives the count of 120, so no bar with a
        // provisional total of 100 appears.
        QVERIFY2(err.startsWith("\rread   [........................................] 0/120"), err.left(80).constData());
        QVERIFY2(!err.contains("/100"), err.constData());
        QCOMPARE(run({"verify", path}, true, err), int(Ok));
        QVERIFY2(err.startsWith("\rverify [") && err.contains("] 120/120\nkv512: "), err.left(80).constData());
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    void statusWatch_repeatsUntilInterrupted()
    {
        // Input 2 is switched on before the watch starts, so every status the watch prints shows
        // it.
        QVERIFY(simCommand("in 2 1", "input 2 on"));
        QProcess p;
        startKv512(p, {"status", "--watch", "--json"});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Collects at least two JSON lines, proving the status repeats.
        while (out.count('\n') < 2 && t.elapsed() < LongWait) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        // SIGINT ends the watch with a normal exit and code Ok.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), int(Ok));
        out += p.readAllStandardOutput();
        for (const QByteArray &line : out.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // Input 2 sits at index 1, and every printed line, including any after the signal,
            // must show it on.
            QCOMPARE(o.value("inputs").toArray().at(1).toBool(), true);
        }
    }
    // Two kv512 at once: the second is refused at once with its own exit
    // code and one line, and the first goes on undisturbed. Without the
    // lock the second waited for ever, its replies taken by the first.
    void twoAtOnce_theSecondIsToldTheDeviceIsBusy()
    {
        QProcess watch;
        startKv512(watch, {"status", "--watch"});
        // From here the watch holds the device until it exits.
        QVERIFY(firstStatusShown(watch));

        for (const QStringList &args : {QStringList{"write", programFile("p.pri", test::soundProgram())},
                                        QStringList{"status"}}) {
            QElapsedTimer refused;
            refused.start();
            const Result r = kv512(args);
            // Told at once: no reply is waited for (it takes some 50 ms here).
            QVERIFY2(refused.elapsed() < 1000, qPrintable(QString::number(refused.elapsed())));
            QCOMPARE(r.code, int(Busy));
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
            // The single line names the device path from the announcement.
            QVERIFY2(r.err.contains(devicePath() + QStringLiteral(" is in use by another program")), qPrintable(r.err));
        }
        // The refused runs did not disturb the holder.
        QCOMPARE(watch.state(), QProcess::Running);
        ::kill(pid_t(watch.processId()), SIGINT);
        QVERIFY(watch.waitForFinished(10000));
        QCOMPARE(watch.exitCode(), int(Ok));
        // The lock went with the holder.
        QCOMPARE(kv512({"status"}).code, int(Ok));
    }

    // The device unplugged under status --watch: the reason is named.
    void statusWatch_unplugged_namesTheReason()
    {
        QProcess p;
        startKv512(p, {"status", "--watch"});
        QVERIFY(firstStatusShown(p));
        // The simulator hangs up while the watch is running.
        QVERIFY(sim->command("hangup 800"));
        QVERIFY(p.waitForFinished(LongWait));
        QCOMPARE(p.exitCode(), int(NoAnswer));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Exactly one line on stderr, with nothing else before or after it.
        QCOMPARE(err, QStringLiteral("kv512: status: the link to the device was lost\n"));
    }

    void interruptedWrite_stopsAsStopDoes_andSaysTheEepromIsIncomplete_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // 130 and 143 are 128 plus the signal number: 128 + 2 for SIGINT and 128 + 15 for SIGTERM.
        QTest::newRow("Ctrl+C") << int(SIGINT) << 130
                                << "kv512: write: stopped by SIGINT; the indexer's EEPROM holds an incomplete program";
        QTest::newRow("SIGTERM") << int(SIGTERM) << 143
                                 << "kv512: write: stopped by SIGTERM; the indexer's EEPROM holds an incomplete program";
    }

    void interruptedWrite_stopsAsStopDoes_andSaysTheEepromIsIncomplete()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // 5 ms a reply: 300 commands take about 1.5 s, the signal comes first.
        QVERIFY(simCommand("delay 5", "delayed"));
        const QString path = programFile("long.pri", test::longProgram(300));
        QProcess p;
        startKv512(p, {"write", path});
        // 400 ms into a write of about 1.5 s, so the signal lands partway.
        QTest::qWait(400);
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(LongWait));
        // Stopped with the next reply, not by the reply time-out.
        QVERIFY2(stopping.elapsed() < 1500, qPrintable(QString::number(stopping.elapsed())));
        // The signal is handled and the process exits normally with its own code, instead of being
        // killed.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), message + QLatin1Char('\n'));
        // The indexer answered the end frame and is at rest with part of the program.
        QVERIFY(simCommand("delay 0", "delayed"));
        const Result v = kv512({"verify", path});
        // Only part of the program was stored, so verify reports a difference.
        QCOMPARE(v.code, Different);
        QVERIFY2(v.err.contains(QStringLiteral("differs")), qPrintable(v.err));
    }

    void fromTheShell_withTheDevice_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("fileSizeLimit");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");

        // Empty input for rows that read nothing from stdin.
        const QByteArray none;
        QTest::newRow("write standard input, its warning shown")
            << QStringList{"write", "-"} << ProgramFile::encode(test::warningProgram()) << QString() << qint64(-1)
            << int(Ok)
            << QString::fromUtf8("kv512: Ostrzeżenie: Nie odblokowano silników\nkv512: 7 commands written to ");
        QTest::newRow("verify standard input") << QStringList{"verify", "-"}
                                               << ProgramFile::encode(test::soundProgram()) << QString() << qint64(-1)
                                               << int(Ok)
                                               << "kv512: standard input: equal to the program in the device (9 commands)";
        // /dev/full as stdout fails every write with ENOSPC, which kv512 reports as BadFile.
        QTest::newRow("read into a full device") << QStringList{"read", "-"} << none << "/dev/full" << qint64(-1)
                                                 << int(BadFile)
                                                 << "kv512: cannot write to standard output: No space left on device";
        // A 100-byte file-size limit makes the write of old.pri fail; the existing file must keep
        // its former bytes.
        QTest::newRow("read past the file-size limit")
            << QStringList{"read", "old.pri"} << none << QString() << qint64(100) << int(BadFile)
            << "old.pri: cannot be written; a file already there is left as it was";
    }

    void fromTheShell_withTheDevice()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, output);
        QFETCH(qint64, fileSizeLimit);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Every row runs against a device that already holds the sound program.
        QCOMPARE(kv512({"write", programFile("p.pri", test::soundProgram())}).code, Ok);
        // An existing file, checked at the end to be byte for byte unchanged.
        const QByteArray old("an older file, kept as it is");
        QVERIFY(test::writeBytes(file("old.pri"), old));
        for (QString &a : args)
            if (a.endsWith(QLatin1String(".pri")))
                a = file(a);

        test::Kv512Setup setup;
        setup.input = input;
        setup.outputFile = output;
        setup.fileSizeLimit = fileSizeLimit;
        const test::Kv512Result r = test::runKv512(QStringLiteral(KV512_BINARY), args, environment(), setup);
        QCOMPARE(r.code, exitCode);
        // A message naming old.pri is expected with its full path: file(err) joins the test folder
        // with the message, and "kv512: " goes in front.
        QVERIFY2(r.err.startsWith(err.contains(QLatin1String("old.pri")) ? "kv512: " + file(err) : err),
                 qPrintable(r.err));
        // Each expected newline plus the final one: the warning row expects two lines.
        QCOMPARE(r.err.count(QLatin1Char('\n')), err.count(QLatin1Char('\n')) + 1);
        QCOMPARE(test::readBytes(file("old.pri")), old);
        // Exactly one file whose name contains old.pri, hidden files included, so a failed write
        // leaves nothing else beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("old.pri")),
                 QStringList{"old.pri"});
    }
};

KV512_TEST_MAIN(CliE2eTest)
#include "tst_cli_e2e.moc"
