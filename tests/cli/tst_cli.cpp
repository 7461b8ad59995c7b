// kv512 without a device: the command line, the file checks, the compile
// report and the listing, run in-process.
#include "TestMain.h"

#include "Kv512Process.h"
#include "InProcessCli.h"
#include "ProgramFixtures.h"
#include "cli/Cli.h"
#include "program/Listing.h"
#include "vdev/Pty.h"
#include "vdev/VirtualDevice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kv512;
using test::Result;
using test::kv512Run;

// Most tests run cli::run in-process through kv512Run, which captures stdout and stderr through
// temporary files. fromTheShell and the git test start the built KV512_BINARY as a separate
// process, so their pipes, terminals, full device, FIFOs and environment are real.
class CliTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Becomes XDG_RUNTIME_DIR for the whole test case as an owner-only, empty folder. Commands
    // that need a device therefore find none and end with ExitNoDevice.
    QTemporaryDir emptyRuntime;

    // Every test file lives inside dir, so the files go away with the QTemporaryDir.
    QString file(const QString &name) const { return dir.filePath(name); }
    QString programFile(const QString &name, const ProgramBuffer &program)
    {
        const QString path = file(name);
        test::writeBytes(path, ProgramFile::encode(program));
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // No announced device: nothing the test machine runs is found.
        QFile::setPermissions(emptyRuntime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // qputenv changes this process's environment, which in-process runs read.
        // systemEnvironment, copied by fromTheShell and the git test, includes it too, so child
        // processes also get emptyRuntime unless a row replaces it.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(emptyRuntime.path()));
    }

    // A row gives the arguments, optional bytes for in.pri, the expected exit code and a piece the
    // stderr text must contain.
    void badInput_givesItsExitCodeAndOneLineMessage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("fileBytes");   // written to in.pri first when not null
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("messagePart");

        const QByteArray sound = ProgramFile::encode(test::soundProgram());
        QByteArray announcesMore = sound;
        // The file keeps the length of 9 records, but its header now announces 12, so the records
        // run out before the announced count.
        announcesMore[3] = char(12);   // 12 commands announced, 9 present
        // A single GoTo with no set-up and no end; the rows using it expect ExitProgramErrors.
        const QByteArray withErrors = ProgramFile::encode(test::programOf({CommandRecord::make(CmdGoTo, 1, 5)}));

        QTest::newRow("no command") << QStringList{} << QByteArray() << int(cli::ExitUsage) << "Usage: kv512";
        // A bad command line: one line naming what is wrong and where to look.
        QTest::newRow("unknown command") << QStringList{"flash"} << QByteArray() << int(cli::ExitUsage)
                                         << "kv512: unknown command 'flash' (see 'kv512 --help')";
        QTest::newRow("unknown option") << QStringList{"check", "in.pri", "--fast"} << sound << int(cli::ExitUsage)
                                        << "kv512: check: unknown option '--fast' (see 'kv512 check --help')";
        QTest::newRow("unknown option alone") << QStringList{"--frob"} << QByteArray() << int(cli::ExitUsage)
                                              << "kv512: unknown option '--frob' (see 'kv512 --help')";
        QTest::newRow("unknown short option alone") << QStringList{"-q"} << QByteArray() << int(cli::ExitUsage)
                                                    << "kv512: unknown option '-q' (see 'kv512 --help')";
        QTest::newRow("unknown short option") << QStringList{"status", "-q"} << QByteArray() << int(cli::ExitUsage)
                                              << "kv512: status: unknown option '-q' (see 'kv512 status --help')";
        QTest::newRow("unknown option after the file")
            << QStringList{"list", "in.pri", "--two"} << sound << int(cli::ExitUsage)
            << "kv512: list: unknown option '--two' (see 'kv512 list --help')";
        QTest::newRow("unexpected argument") << QStringList{"status", "x"} << QByteArray() << int(cli::ExitUsage)
                                             << "kv512: status: unexpected argument 'x' (see 'kv512 status --help')";
        QTest::newRow("device path missing") << QStringList{"--device"} << QByteArray() << int(cli::ExitUsage)
                                             << "kv512: option '--device' needs a serial number or a device path (see 'kv512 --help')";
        // "--" ends option parsing, so "--fast" is taken as a file name. It does not end in .pri,
        // so the loop in the test leaves it relative, and no such file exists.
        QTest::newRow("-- ends the options") << QStringList{"check", "--", "--fast"} << QByteArray()
                                             << int(cli::ExitBadFile) << "kv512: --fast: no such file";
        QTest::newRow("file missing in args") << QStringList{"verify"} << QByteArray() << int(cli::ExitUsage)
                                              << "kv512: verify: a file name is missing (see 'kv512 verify --help')";
        // "." exists as a folder, so it fails as not a regular file rather than as missing.
        QTest::newRow("folder as file") << QStringList{"list", "."} << QByteArray() << int(cli::ExitBadFile)
                                        << "kv512: .: not a regular file";
        QTest::newRow("missing file") << QStringList{"check", "absent.pri"} << QByteArray() << int(cli::ExitBadFile)
                                      << "absent.pri: no such file";
        // QByteArray("") is empty but not null, so an empty in.pri is still written; rows with
        // QByteArray() write no file.
        QTest::newRow("empty file") << QStringList{"list", "in.pri"} << QByteArray("") << int(cli::ExitBadFile)
                                    << "shorter than the 30-byte header";
        // 29 bytes, one short of the 30-byte header.
        QTest::newRow("short header") << QStringList{"check", "in.pri"} << sound.left(29) << int(cli::ExitBadFile)
                                      << "shorter than the 30-byte header";
        QTest::newRow("truncated records") << QStringList{"write", "in.pri"} << announcesMore
                                           << int(cli::ExitBadFile) << "announces 12 commands";
        // Dropping the final byte leaves the header's count intact and only the last record short.
        QTest::newRow("last record cut") << QStringList{"verify", "in.pri"} << sound.left(sound.size() - 1)
                                         << int(cli::ExitBadFile) << "truncated";
        // Four zero bytes follow the 9 records, and the message counts them.
        QTest::newRow("trailing bytes") << QStringList{"check", "in.pri"} << sound + QByteArray(4, '\0')
                                        << int(cli::ExitBadFile) << "4 bytes after the 9 commands";
        // An empty messagePart is contained in any string, so this row checks only the exit code.
        QTest::newRow("errors block check") << QStringList{"check", "in.pri"} << withErrors
                                            << int(cli::ExitProgramErrors) << "";
        // The compile runs before any device search, so a program with errors gives
        // ExitProgramErrors even though no device exists.
        QTest::newRow("errors block write before any device")
            << QStringList{"write", "in.pri"} << withErrors << int(cli::ExitProgramErrors)
            << "the program has errors; nothing was written";
        QTest::newRow("read into a folder before any device")
            << QStringList{"read", "."} << QByteArray() << int(cli::ExitBadFile)
            << "kv512: .: not a regular file; nothing was read";
        QTest::newRow("no device for write") << QStringList{"write", "in.pri"} << sound << int(cli::ExitNoDevice)
                                             << "no device";
        QTest::newRow("no device for status") << QStringList{"status", "--json"} << QByteArray()
                                              << int(cli::ExitNoDevice) << "no device";
        // /dev/null exists but is not a listed device, so the message names the path.
        QTest::newRow("device path not listed")
            << QStringList{"--device", "/dev/null", "run"} << QByteArray() << int(cli::ExitNoDevice)
            << "no Kalvitor KV512 at /dev/null";
    }

    void badInput_givesItsExitCodeAndOneLineMessage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, fileBytes);
        QFETCH(int, exitCode);
        QFETCH(QString, messagePart);
        // Null fileBytes means no file is written; every row that names in.pri supplies bytes.
        if (!fileBytes.isNull())
            QVERIFY(test::writeBytes(file("in.pri"), fileBytes));
        // Names ending in .pri become paths inside dir, so "absent.pri" points to a missing file
        // there and not in the working directory.
        for (QString &a : args)
            if (a.endsWith(QLatin1String(".pri")))
                a = file(a);

        const Result r = kv512Run(args);
        QCOMPARE(r.code, exitCode);
        QVERIFY2(r.err.contains(messagePart), qPrintable(r.err));
        // Usage text and program-error reports span several lines, so only the other failures must
        // be exactly one line starting with "kv512: ".
        if (exitCode != cli::ExitProgramErrors && !messagePart.startsWith(QLatin1String("Usage"))) {
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);   // one line
            QVERIFY(r.err.startsWith(QLatin1String("kv512: ")));
        }
        // Only a program-error failure may print to stdout, where its compile report goes.
        if (exitCode != cli::ExitProgramErrors)
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    }

    void check_printsTheStationsReport_exitZeroOnSuccess()
    {
        const Result ok = kv512Run({"check", programFile("ok.pri", test::soundProgram())});
        QCOMPARE(ok.code, int(cli::ExitOk));
        const QStringList lines = ok.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.value(0).startsWith(QStringLiteral("Kompilacja rozpoczęta: ")));
        // The second line is a rule of exactly 69 dashes.
        QCOMPARE(lines.value(1), QString(69, QLatin1Char('-')));
        // The column padding is matched exactly; 9 is the sound program's command count.
        QVERIFY(lines.contains(QStringLiteral("    Rozkazów:    9")));
        QVERIFY(lines.contains(QStringLiteral("    Błędy:       0")));
        QCOMPARE(lines.last(), QStringLiteral("Kompilacja zakończona SUKCESEM"));
        QVERIFY(ok.err.isEmpty());

        // An empty buffer encodes to a header-only file. It is not refused as a bad file; the
        // compile fails, giving ExitProgramErrors with the report still on stdout.
        const Result empty = kv512Run({"check", programFile("empty.pri", ProgramBuffer())});
        QCOMPARE(empty.code, int(cli::ExitProgramErrors));
        QVERIFY(empty.out.contains(QStringLiteral("Błąd: Brak kommend")));
        QVERIFY(empty.out.trimmed().endsWith(QStringLiteral("Kompilacja zakończona PORAŻKĄ")));
    }

    void list_printsOneLinePerCommand_asTheListingWithoutPadding()
    {
        const ProgramBuffer program = test::soundProgram();
        const QString path = programFile("list.pri", program);
        // The program is listed twice: once with no flag for FourColumns and once with
        // --one-column for OneColumn. Each output line must equal Listing::build's text for that
        // layout with trailing spaces removed.
        for (const auto &[flagArgs, layout] :
             {std::pair{QStringList{}, ListingLayout::FourColumns},
              std::pair{QStringList{"--one-column"}, ListingLayout::OneColumn}}) {
            const Result r = kv512Run(QStringList{"list", path} + flagArgs);
            QCOMPARE(r.code, int(cli::ExitOk));
            const QStringList lines = r.out.split(QLatin1Char('\n'));
            // Splitting after the final line feed leaves one empty trailing element, so the 9
            // commands give 10 elements.
            QCOMPARE(lines.size(), program.commandCount() + 1);   // and the final line feed
            QVERIFY(lines.last().isEmpty());
            const auto listing = Listing::build(program, layout);
            for (int i = 0; i < program.commandCount(); ++i) {
                QString expected = listing[std::size_t(i)].text;
                // The listing pads its text, but the command-line output carries no trailing
                // spaces, so only spaces are chopped.
                while (expected.endsWith(QLatin1Char(' ')))
                    expected.chop(1);
                QCOMPARE(lines[i], expected);
            }
        }
    }

    void list_countAbove999_listsTheFirst999_restIgnored()
    {
        // 25 extra bytes follow the 999 records, and the first four bytes are overwritten with
        // 0xFF. The run must still succeed and print exactly 999 lines, so nothing past the 999th
        // record is reported.
        QByteArray bytes = ProgramFile::encode(test::longProgram(999)) + QByteArray(25, '\x11');
        bytes[0] = char(0xFF); bytes[1] = char(0xFF); bytes[2] = char(0xFF); bytes[3] = char(0xFF);
        QVERIFY(test::writeBytes(file("huge.pri"), bytes));
        const Result r = kv512Run({"list", file("huge.pri"), "--one-column"});
        QCOMPARE(r.code, int(cli::ExitOk));
        QCOMPARE(r.out.count(QLatin1Char('\n')), 999);
    }

    void help_forTheToolAndEachCommand_onStdout()
    {
        const Result tool = kv512Run({"--help"});
        QCOMPARE(tool.code, int(cli::ExitOk));
        for (const char *word : {"devices", "check", "list", "write", "read", "verify", "run", "stop", "status",
                                 "--device SERIAL|PATH", "Exit codes", "6  verify found a difference"})
            QVERIFY2(tool.out.contains(QLatin1String(word)), word);
        // Each command's --help must exit 0 with a usage line on stdout, and "help <command>" must
        // print the identical text.
        for (const char *command : {"devices", "check", "list", "write", "read", "verify", "run", "stop", "status"}) {
            const Result r = kv512Run({command, "--help"});
            QCOMPARE(r.code, int(cli::ExitOk));
            QVERIFY2(r.out.startsWith(QStringLiteral("Usage: kv512 ")) && r.out.contains(QLatin1String(command)),
                     command);
            QCOMPARE(kv512Run({"help", command}).out, r.out);
        }
        // list's help must mention textconv, the option the git diff test configures.
        QVERIFY(kv512Run({"list", "--help"}).out.contains(QStringLiteral("textconv")));
    }

    void devices_json_isAnArrayEvenWhenEmpty()
    {
        // With the runtime folder empty, no devices are found, yet --json must still print text
        // that parses as a JSON array rather than nothing.
        const Result r = kv512Run({"devices", "--json"});
        QCOMPARE(r.code, int(cli::ExitOk));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(doc.isArray());
    }
    // kv512's exit code follows why the link ended, as a value.
    void exitCode_followsWhyTheLinkEnded_data()
    {
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("exitCode");
        // Operator, Unplugged, NoAnswer and WriteFailed all map to ExitNoAnswer. Only PortBusy
        // maps to ExitBusy, NotOpened to ExitNoDevice, and None to ExitOk.
        QTest::newRow("operator") << int(LinkEnd::Operator) << int(cli::ExitNoAnswer);
        QTest::newRow("unplugged") << int(LinkEnd::Unplugged) << int(cli::ExitNoAnswer);
        QTest::newRow("no answer") << int(LinkEnd::NoAnswer) << int(cli::ExitNoAnswer);
        QTest::newRow("write failed") << int(LinkEnd::WriteFailed) << int(cli::ExitNoAnswer);
        QTest::newRow("port busy") << int(LinkEnd::PortBusy) << int(cli::ExitBusy);
        QTest::newRow("not opened") << int(LinkEnd::NotOpened) << int(cli::ExitNoDevice);
        QTest::newRow("none") << int(LinkEnd::None) << int(cli::ExitOk);
    }

    void exitCode_followsWhyTheLinkEnded()
    {
        QFETCH(int, end);
        QFETCH(int, exitCode);
        QCOMPARE(cli::exitCodeFor(LinkEnd(end)), exitCode);
        // The number is pinned, so renumbering the enum fails here as well as in the help text.
        QCOMPARE(cli::ExitBusy, 7);   // documented in kv512 --help
    }

    // kv512 started from a shell: a named pipe for a file, standard input and
    // output as pipes, terminals and a full device, a device folder that
    // others could write into.
    void fromTheShell_data()
    {
        // These rows run the real binary through runKv512, because FIFOs, terminals and /dev/full
        // behave differently from the temporary files kv512Run uses.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fixture");     // "pipe", "held pipe" (a writer holds it open), "open folder"
        QTest::addColumn<QByteArray>("input");    // standard input, a pipe, when not null
        QTest::addColumn<QString>("output");      // "full", "terminal" or "" (a pipe)
        QTest::addColumn<bool>("terminalIn");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errPart");
        QTest::addColumn<QByteArray>("outPart");

        const QByteArray sound = ProgramFile::encode(test::soundProgram());
        const QByteArray warned = ProgramFile::encode(test::warningProgram());
        const QByteArray none;
        const QString pipe = QStringLiteral("pipe");
        const QString held = QStringLiteral("held pipe");
        // fromTheShell replaces "p.pri" in this text with the FIFO's full path before matching.
        const QString notPipe = QStringLiteral("p.pri: not a regular file (a named pipe, a device or a folder is not read)");

        QTest::newRow("check a named pipe") << QStringList{"check", "p.pri"} << pipe << none << "" << false
                                            << int(cli::ExitBadFile) << notPipe << QByteArray();
        // With no writer, opening a FIFO for reading waits for one; with the held writer, the open
        // succeeds but reads wait for data that never comes. Reading either would hang, and the
        // timeout turns that into code -1.
        QTest::newRow("list a named pipe a writer holds") << QStringList{"list", "p.pri"} << held << none << ""
                                                          << false << int(cli::ExitBadFile) << notPipe << QByteArray();
        QTest::newRow("write a named pipe") << QStringList{"write", "p.pri"} << pipe << none << "" << false
                                            << int(cli::ExitBadFile) << notPipe << QByteArray();
        QTest::newRow("verify a named pipe a writer holds") << QStringList{"verify", "p.pri"} << held << none << ""
                                                            << false << int(cli::ExitBadFile) << notPipe << QByteArray();

        // Writes to /dev/full fail with ENOSPC, so output fails and the system's error text
        // follows the prefix.
        const QString full = QStringLiteral("kv512: cannot write to standard output: No space left on device");
        QTest::newRow("list into a full device") << QStringList{"list", "long.pri"} << "" << none << "full" << false
                                                 << int(cli::ExitBadFile) << full << QByteArray();
        QTest::newRow("devices --json into a full device") << QStringList{"devices", "--json"} << "" << none << "full"
                                                           << false << int(cli::ExitBadFile) << full << QByteArray();
        QTest::newRow("help into a full device") << QStringList{"--help"} << "" << none << "full" << false
                                                 << int(cli::ExitBadFile) << full << QByteArray();

        // "-" reads the program from standard input, fed here through a pipe with the encoded
        // bytes.
        QTest::newRow("check standard input") << QStringList{"check", "-"} << "" << sound << "" << false
                                              << int(cli::ExitOk) << "" << QByteArray("Kompilacja zakończona SUKCESEM");
        QTest::newRow("list standard input") << QStringList{"list", "--one-column", "-"} << "" << sound << "" << false
                                             << int(cli::ExitOk) << "" << QByteArray("009: end()");
        // 35 bytes are the 30-byte header plus 5 bytes of a record, and the message names standard
        // input instead of a path.
        QTest::newRow("verify a cut standard input") << QStringList{"verify", "-"} << "" << sound.left(35) << ""
                                                     << false << int(cli::ExitBadFile)
                                                     << "kv512: standard input: truncated" << QByteArray();
        // The warning goes to stderr with the "kv512: " prefix before the device search fails, so
        // two lines are expected. The line-count check counts errPart's one newline plus one.
        QTest::newRow("write standard input, warning shown")
            << QStringList{"write", "-"} << "" << warned << "" << false << int(cli::ExitNoDevice)
            << QString::fromUtf8("kv512: Ostrzeżenie: Nie odblokowano silników\nkv512: no device") << QByteArray();
        // terminalIn makes standard input the pseudo-terminal's slave; no input bytes are given,
        // so kv512 sees a terminal and refuses to read from it.
        QTest::newRow("check a terminal") << QStringList{"check", "-"} << "" << none << "" << true
                                          << int(cli::ExitBadFile)
                                          << "kv512: standard input is a terminal: pipe or redirect a program file into it"
                                          << QByteArray();
        // Standard output is the pseudo-terminal slave. The refusal comes before any device
        // search, so the code is ExitBadFile and not ExitNoDevice.
        QTest::newRow("read binary to a terminal")
            << QStringList{"read", "-"} << "" << none << "terminal" << false << int(cli::ExitBadFile)
            << "kv512: standard output is a terminal: a program file is binary; redirect it (kv512 read - > out.pri) "
               "or name a file"
            << QByteArray();

        // devices still exits 0 and only notes on stderr why announced devices are ignored.
        // fromTheShell appends the folder path and its mode to errPart.
        QTest::newRow("devices in an open folder")
            << QStringList{"devices"} << "open folder" << none << "" << false << int(cli::ExitOk)
            << "kv512: no devices found; announced devices are ignored: " << QByteArray();
        QTest::newRow("status in an open folder")
            << QStringList{"status"} << "open folder" << none << "" << false << int(cli::ExitNoDevice)
            << "kv512: no device: no Kalvitor KV512 is attached or announced; announced devices are ignored: "
            << QByteArray();
    }

    void fromTheShell()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, fixture);
        QFETCH(QByteArray, input);
        QFETCH(QString, output);
        QFETCH(bool, terminalIn);
        QFETCH(int, exitCode);
        QFETCH(QString, errPart);
        QFETCH(QByteArray, outPart);

        // long.pri is rewritten for every row. The FIFO is removed first because mkfifo fails when
        // the path already exists, so each row gets a fresh pipe.
        QVERIFY(test::writeBytes(file("long.pri"), ProgramFile::encode(test::longProgram(999))));
        const QString fifo = file("p.pri");
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A writer that holds the pipe open and never writes.
        const int writer = fixture == QLatin1String("held pipe")
                               ? ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)
                               : -1;
        // Created for every row but used only by the "open folder" rows.
        QTemporaryDir openRuntime;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString openFolder;
        if (fixture == QLatin1String("open folder")) {
            // The folder others could write into, as another user's program
            // (or a careless mkdir) may leave it.
            openFolder = openRuntime.path() + "/kv512/devices";
            // The runtime and kv512 folders are made owner-only and only the devices folder gets
            // 0755, so the expected message names that one folder.
            QVERIFY(QDir().mkpath(openFolder));
            QVERIFY(QFile::setPermissions(openRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                  | QFileDevice::ExeOwner));
            QVERIFY(QFile::setPermissions(openRuntime.path() + "/kv512", QFileDevice::ReadOwner
                                                                           | QFileDevice::WriteOwner
                                                                           | QFileDevice::ExeOwner));
            QCOMPARE(::chmod(QFile::encodeName(openFolder).constData(), 0755), 0);
            // Only the child's environment gets this runtime folder; the test process keeps
            // emptyRuntime.
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), openRuntime.path());
            errPart += openFolder + " has mode 0755, open to other users (0700 expected)";
        }
        for (QString &a : args)
            if (a.endsWith(QLatin1String(".pri")))
                a = file(a);
        // Done after the .pri rewriting, so the expected text carries the FIFO's real path.
        errPart.replace(QLatin1String("p.pri"), fifo);

        test::Kv512Setup setup;
        setup.input = input;
        setup.terminalIn = terminalIn;
        setup.terminalOut = output == QLatin1String("terminal");
        if (output == QLatin1String("full"))
            setup.outputFile = QStringLiteral("/dev/full");
        setup.timeoutMs = 15000;
        const test::Kv512Result r = test::runKv512(QStringLiteral(KV512_BINARY), args, env, setup);
        // The writer is closed only after the child has ended, so it holds the pipe open for the
        // whole run.
        if (writer >= 0)
            ::close(writer);
        // -1 means runKv512 waited past the timeout and killed the process; -2, a signal ending
        // it, fails the comparison that follows.
        QVERIFY2(r.code != -1, "kv512 did not end");
        QCOMPARE(r.code, exitCode);
        QVERIFY2(r.err.contains(errPart), qPrintable(r.err));
        // errPart has no final line feed, so a failing run must print errPart's lines plus exactly
        // one more line feed and nothing else.
        if (exitCode != cli::ExitOk)
            QCOMPARE(r.err.count(QLatin1Char('\n')), errPart.count(QLatin1Char('\n')) + 1);
        // An empty outPart always matches; on failure only the first 200 bytes of stdout are
        // shown.
        QVERIFY2(r.out.contains(outPart), r.out.left(200).constData());
    }

    void devices_showControlBytesEscaped()
    {
        vdev::PtyMaster pty;
        QVERIFY(pty.open(vdev::PtyMaster::Slave::Hold));
        vdev::Announcement announcement;
        std::string error;
        // The description carries an escape sequence, a bell, a tab and a DEL character, so the
        // test can check how the listing prints control bytes.
        QVERIFY2(announcement.publish("test", "1", "Evil\x1b[2J\x07 KV512\tx\x7f", pty.slavePath(), &error),
                 error.c_str());
        const Result r = kv512Run({"devices"});
        QCOMPARE(r.code, int(cli::ExitOk));
        // In plain output every control byte, the tab included, prints as a \xNN escape, and the
        // real tabs separate the columns.
        QCOMPARE(r.out, QStringLiteral("-\tEvil\\x1b[2J\\x07 KV512\\x09x\\x7f\t") + QString::fromStdString(pty.slavePath())
                            + QLatin1Char('\n'));
        // --json keeps the bytes, escaped as JSON escapes them.
        const Result json = kv512Run({"devices", "--json"});
        // --json keeps the original characters and leaves their escaping to JSON.
        QCOMPARE(QJsonDocument::fromJson(json.out.toUtf8()).array().at(0).toObject().value("description").toString(),
                 QStringLiteral("Evil\x1b[2J\x07 KV512\tx\x7f"));
    }

    void listTextconv_withoutLineNumbers_aDamagedFileInOneLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QByteArray sound = ProgramFile::encode(test::soundProgram());
        QStringList commands;
        // The expected lines are each command's text, trimmed, with no line numbers.
        for (int i = 0; i < test::soundProgram().commandCount(); ++i)
            commands << Listing::commandText(test::soundProgram().record(i)).trimmed();
        QTest::newRow("sound") << sound << commands;
        // A damaged file becomes one line giving its size, the first 16 hex digits of its SHA-256,
        // and the reason.
        QTest::newRow("cut") << sound.left(35)
                             << QStringList{"damaged program file (35 bytes, SHA-256 "
                                            + QCryptographicHash::hash(sound.left(35), QCryptographicHash::Sha256)
                                                  .toHex()
                                                  .left(16)
                                            + QString::fromUtf8("…): truncated: the header announces 9 commands "
                                                                "(120 bytes), the file has 35 bytes")};
        // An empty file is described the same way, with its size of 0 and the header-length
        // reason.
        QTest::newRow("empty") << QByteArray("")
                               << QStringList{QString::fromUtf8(
                                      "damaged program file (0 bytes, SHA-256 e3b0c44298fc1c14…): not a program file: "
                                      "0 bytes, shorter than the 30-byte header")};
    }

    void listTextconv_withoutLineNumbers_aDamagedFileInOneLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QVERIFY(test::writeBytes(file("conv.pri"), bytes));
        const Result r = kv512Run({"list", "--textconv", file("conv.pri")});
        // Exit 0 with nothing on stderr, even for a damaged file, because git diff fails when its
        // textconv command fails.
        QCOMPARE(r.code, int(cli::ExitOk));
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    // git diff through "kv512 list --textconv", as the README sets it up.
    void gitDiff_oneCommandRemoved_isOneLine_damagedFileDiffs()
    {
        QTemporaryDir repo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A private HOME and GIT_CONFIG_NOSYSTEM keep user and system git settings out, so only
        // the repository config and the -c values apply.
        env.insert(QStringLiteral("HOME"), repo.path());
        env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        // Returns git's exit code, -1 when git does not end within 30 s, or -2 when a signal ends
        // it. The identity is passed with -c, so commit works without any stored config.
        const auto git = [&](const QStringList &args, QByteArray *out = nullptr) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(repo.path());
            p.start(QStringLiteral("git"), QStringList{"-c", "user.name=kv512", "-c", "user.email=kv512@example.org"}
                                               + args);
            if (!p.waitForFinished(30000))
                return -1;
            if (out)
                *out = p.readAllStandardOutput();
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        };
        QCOMPARE(git({"init", "-q"}), 0);
        // Together with the .gitattributes line, this makes git diff compare the listings of .pri
        // files instead of their bytes.
        QCOMPARE(git({"config", "diff.kv512.textconv", QStringLiteral(KV512_BINARY) + " list --textconv"}), 0);
        QVERIFY(test::writeBytes(repo.filePath(".gitattributes"), "*.pri diff=kv512\n"));
        const ProgramBuffer program = test::longProgram(999);
        const QString path = repo.filePath("prog.pri");
        QVERIFY(test::writeBytes(path, ProgramFile::encode(program)));
        QCOMPARE(git({"add", "."}), 0);
        QCOMPARE(git({"commit", "-qm", "999 commands"}), 0);

        // Command 500 of 999 removed.
        ProgramBuffer shorter;
        // Index 499 is command 500 and is skipped; the other records are re-added with the append
        // sequence the fixtures use.
        for (int i = 0; i < program.commandCount(); ++i) {
            if (i == 499)
                continue;
            const int at = shorter.appendRecord(program.record(i).type(), program.record(i).motor());
            shorter.setRecord(at, program.record(i));
            shorter.commitAppend();
        }
        QVERIFY(test::writeBytes(path, ProgramFile::encode(shorter)));
        QByteArray diff;
        QCOMPARE(git({"diff", "--no-color"}, &diff), 0);
        QStringList removed, added;
        for (const QByteArray &line : diff.split('\n')) {
            if (line.startsWith('-') && !line.startsWith("---"))
                removed << QString::fromUtf8(line);
            if (line.startsWith('+') && !line.startsWith("+++"))
                added << QString::fromUtf8(line);
        }
        // Listings carry no line numbers, so removing one command yields exactly one removed line,
        // its own text, and no added lines.
        QCOMPARE(removed, QStringList{"-" + Listing::commandText(program.record(499)).trimmed()});
        QCOMPARE(added, QStringList());

        // A damaged file diffs too, as one line saying what is wrong.
        QVERIFY(test::writeBytes(path, ProgramFile::encode(program).left(100)));
        QCOMPARE(git({"diff", "--no-color"}, &diff), 0);
        QVERIFY2(diff.contains("\n+damaged program file (100 bytes, SHA-256 "), diff.right(300).constData());
        QVERIFY2(diff.contains("truncated: the header announces 999 commands"), diff.right(300).constData());
    }
};

KV512_TEST_MAIN(CliTest)
#include "tst_cli.moc"
