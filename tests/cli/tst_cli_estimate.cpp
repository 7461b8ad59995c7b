// kv512 estimate: the verdicts and their words, the report's parts, the
// input script and its faults, in-process.
#include "TestMain.h"

#include "../motion/ProgramBufferOf.h"
#include "../motion/ProgramTable.h"
#include "InProcessCli.h"
#include "ProgramFixtures.h"
#include "cli/Cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

using namespace kv512;
using namespace kv512::test;

Q_DECLARE_METATYPE(kv512::motion::StoredProgram)

namespace {

// A program ending record. The hand-built programs below end with it. The bad program in refusals
// leaves it out, so that check counts it as an error.
const Record End = rec(CmdEnd, ControllerMotor);

} // namespace

class CliEstimateTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes the program's encoded buffer into the test's temporary folder under the given name
    // and returns the full path. The same name overwrites the earlier file, so each data row gets
    // its own content.
    QString programFile(const QString &name, const motion::StoredProgram &program)
    {
        const QString path = dir.filePath(name);
        writeBytes(path, ProgramFile::encode(bufferOf(program)));
        return path;
    }
    // Writes raw bytes to a file in the temporary folder and returns the path. It is used for
    // input scripts, so any text, even a faulty one, reaches the command unchanged.
    QString textFile(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        writeBytes(path, text);
        return path;
    }

private slots:
    void verdicts_data()
    {
        QTest::addColumn<motion::StoredProgram>("program");
        // An empty script means no --inputs argument is passed, so all inputs stay off for the
        // whole run.
        QTest::addColumn<QByteArray>("script");   // none when empty
        QTest::addColumn<QString>("verdict");
        QTest::newRow("ends") << timedPrograms()[7].program << QByteArray()
                              << "runs 0.380 s and ends at line 6 (program ended at line 6)";
        QTest::newRow("endless loop")
            << stored({rec(CmdWaitMs, ControllerMotor, 100), rec(CmdJumpLine, ControllerMotor, 1), End})
            << QByteArray() << "runs for ever: one cycle takes 0.101 s, from line 1 (first at 0.000 s)";
        QTest::newRow("never-ending wait")
            << stored({inputJump(3, 0, 1), End}) << QByteArray()
            << "waits for ever at line 1 for input 3 to be on (inputs stay off without --inputs)";
        // The script sets input 3 off and input 4 on, so no event ever turns input 3 on and the
        // wait stays endless. The reason given differs from the row with no script.
        QTest::newRow("never-ending wait, scripted")
            << stored({inputJump(3, 0, 1), End}) << QByteArray("0.5 in3=0\n1 in4=1\n")
            << "waits for ever at line 1 for input 3 to be on (no change of it is left in the script)";
        QTest::newRow("the wait ends") << stored({inputJump(3, 0, 1), End}) << QByteArray("0.5 in3=1\n")
                                       << "runs 0.502 s and ends at line 2 (program ended at line 2)";
        // A wait of 86400000 ms goes past the 3600 s cap on simulated time, so the run stops at
        // the cap and the verdict says the end is not known.
        QTest::newRow("cap") << stored({rec(CmdWaitMs, ControllerMotor, 86400000), End}) << QByteArray()
                             << "still running at line 1 after 3600 s of simulated time: the cap, the end is not known";
    }

    void verdicts()
    {
        QFETCH(motion::StoredProgram, program);
        QFETCH(QByteArray, script);
        QFETCH(QString, verdict);
        QStringList args{QStringLiteral("estimate"), programFile(QStringLiteral("p.pri"), program)};
        // The option is added only for rows that carry a script, so the same test covers both the
        // default and the scripted inputs.
        if (!script.isEmpty())
            args << QStringLiteral("--inputs") << textFile(QStringLiteral("in.txt"), script);
        const Result r = kv512Run(args);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // Only the first output line, the verdict, is compared. The report lines that follow are
        // checked in reportsMotorsAndWaits.
        QCOMPARE(r.out.split(QLatin1Char('\n')).value(0), verdict);
    }

    void reportsMotorsAndWaits()
    {
        const TimedProgram p = timedPrograms()[8]; // wait for an input
        const QString script = textFile(QStringLiteral("wait.txt"), "0.6 in3=1 # the part arrives\n");
        // The first run uses the joined "--inputs=PATH" form. The JSON run below passes the option
        // and its value as two arguments, before the file name, so both forms and both orders are
        // exercised.
        const Result r = kv512Run({QStringLiteral("estimate"), programFile(QStringLiteral("w.pri"), p.program),
                                   QStringLiteral("--inputs=") + script});
        QCOMPARE(r.code, 0);
        const QStringList lines = r.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("runs 1.017 s and ends at line 8 (program ended at line 8)"));
        // Only the prefix is compared, because the top speed figure is not fixed here.
        QVERIFY2(lines[1].startsWith(QStringLiteral("motor 1: travel 800 steps (0.500 rev), top speed ")),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("motor 2: travel 0 steps (0.000 rev), top speed 0.000 rev/s"));
        QCOMPARE(lines[4], QStringLiteral("line 5: waits for input 3 on, 1 time, 0.596 s (first at 0.005 s)"));

        const Result j = kv512Run({QStringLiteral("estimate"), QStringLiteral("--json"), QStringLiteral("--inputs"),
                                   script, programFile(QStringLiteral("w.pri"), p.program)});
        QCOMPARE(j.code, 0);
        const QJsonObject o = QJsonDocument::fromJson(j.out.toUtf8()).object();
        QCOMPARE(o.value(QStringLiteral("ending")).toString(), QStringLiteral("end"));
        // The JSON report carries the 3600 s cap even when the program ends well before it.
        QCOMPARE(o.value(QStringLiteral("capSeconds")).toDouble(), 3600.0);
        QCOMPARE(o.value(QStringLiteral("motors")).toArray().at(0).toObject().value(QStringLiteral("travelSteps")).toDouble(),
                 800.0);
        const QJsonObject wait = o.value(QStringLiteral("inputWaits")).toArray().at(0).toObject();
        QCOMPARE(wait.value(QStringLiteral("line")).toInt(), 5);
        QCOMPARE(wait.value(QStringLiteral("input")).toInt(), 3);
        // level 1 matches "input 3 on" in the text report.
        QCOMPARE(wait.value(QStringLiteral("level")).toInt(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{"estimate"} << 2
                                 << "kv512: estimate: a file name is missing (see 'kv512 estimate --help')\n";
        QTest::newRow("unknown option") << QStringList{"estimate", "GOOD", "--fast"} << 2
                                        << "kv512: estimate: unknown option '--fast' (see 'kv512 estimate --help')\n";
        // Missing or unreadable scripts exit with code 3. Usage faults exit with 2, and program
        // errors exit with 1.
        QTest::newRow("script missing") << QStringList{"estimate", "GOOD", "--inputs", "DIR/none.txt"} << 3
                                        << "kv512: DIR/none.txt: no such file\n";
        // A named pipe would wait for ever for its writer.
        QTest::newRow("script is a named pipe")
            << QStringList{"estimate", "GOOD", "--inputs", "DIR/pipe"} << 3
            << "kv512: DIR/pipe: not a regular file (a named pipe, a device or a folder is not read)\n";
        QTest::newRow("bad script") << QStringList{"estimate", "GOOD", "--inputs", "BADSCRIPT"} << 3
                                    << "kv512: BADSCRIPT: line 2: \"in9=1\" is no input setting: in1=0 ... in6=1\n";
        QTest::newRow("program errors") << QStringList{"estimate", "BADPROGRAM"} << 1
                                        << "kv512: BADPROGRAM: the program has 2 errors (kv512 check shows them)\n";
    }

    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString good = programFile(QStringLiteral("good.pri"), timedPrograms()[0].program);
        const QString badScript = textFile(QStringLiteral("bad.txt"), "1 in3=1\n2 in9=1\n");
        const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        // The temporary folder is shared by every row, so a fifo left by an earlier row gives
        // EEXIST and is still accepted.
        QVERIFY(::mkfifo(pipe.constData(), 0600) == 0 || errno == EEXIST);
        // No end, and none in the last line.
        const QString badProgram =
            programFile(QStringLiteral("bad.pri"), stored({rec(CmdWaitMs, ControllerMotor, 7)}));
        // The placeholder words in each argument are swapped for the real paths created above.
        for (QString &a : args)
            a.replace(QLatin1String("BADSCRIPT"), badScript)
                .replace(QLatin1String("BADPROGRAM"), badProgram)
                .replace(QLatin1String("GOOD"), good)
                .replace(QLatin1String("DIR"), dir.path());
        // GOOD is not replaced in the message, since no expected message names the good program.
        message.replace(QLatin1String("BADSCRIPT"), badScript)
            .replace(QLatin1String("BADPROGRAM"), badProgram)
            .replace(QLatin1String("DIR"), dir.path());
        const Result r = kv512Run(args);
        QCOMPARE(r.code, code);
        QCOMPARE(r.err, message);
        // A refusal prints nothing on standard output. All of its words go to the error stream.
        QCOMPARE(r.out, QString());
    }

    void helpNamesTheCommand()
    {
        const Result general = kv512Run({QStringLiteral("--help")});
        // The general help must list the command with its synopsis.
        QVERIFY(general.out.contains(QStringLiteral("estimate FILE.pri [--inputs SCRIPT] [--json]")));
        const Result own = kv512Run({QStringLiteral("estimate"), QStringLiteral("--help")});
        QCOMPARE(own.code, 0);
        // The command's own help exits with 0 and starts with the same synopsis, preceded by
        // "Usage: kv512".
        QVERIFY(own.out.startsWith(QStringLiteral("Usage: kv512 estimate FILE.pri [--inputs SCRIPT] [--json]\n")));
    }
};

KV512_TEST_MAIN(CliEstimateTest)
#include "tst_cli_estimate.moc"
