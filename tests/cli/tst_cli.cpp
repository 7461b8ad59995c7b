// kv512 without a device: the command line, the file checks, the compile
// report and the listing, run in-process.
#include "TestMain.h"

#include "ProgramFixtures.h"
#include "cli/Cli.h"
#include "program/Listing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

using namespace kv512;

namespace {

struct Result
{
    int code = -1;
    QString out;
    QString err;
};

QByteArray drain(std::FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    QByteArray bytes;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, qsizetype(n));
    std::fclose(f);
    return bytes;
}

Result kv512Run(const QStringList &args)
{
    cli::Streams s;
    s.out = std::tmpfile();
    s.err = std::tmpfile();
    Result r;
    r.code = cli::run(args, s);
    r.out = QString::fromUtf8(drain(s.out));
    r.err = QString::fromUtf8(drain(s.err));
    return r;
}

} // namespace

class CliTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir emptyRuntime;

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
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(emptyRuntime.path()));
    }

    void badInput_givesItsExitCodeAndOneLineMessage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("fileBytes");   // written to in.pri first when not null
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("messagePart");

        const QByteArray sound = ProgramFile::encode(test::soundProgram());
        QByteArray announcesMore = sound;
        announcesMore[3] = char(12);   // 12 commands announced, 9 present
        const QByteArray withErrors = ProgramFile::encode(test::programOf({CommandRecord::make(CmdGoTo, 1, 5)}));

        QTest::newRow("no command") << QStringList{} << QByteArray() << int(cli::ExitUsage) << "Usage: kv512";
        QTest::newRow("unknown command") << QStringList{"flash"} << QByteArray() << int(cli::ExitUsage)
                                         << "unknown command: flash";
        QTest::newRow("unknown option") << QStringList{"check", "in.pri", "--fast"} << sound << int(cli::ExitUsage)
                                        << "unknown option --fast";
        QTest::newRow("file missing in args") << QStringList{"verify"} << QByteArray() << int(cli::ExitUsage)
                                              << "file name is missing";
        QTest::newRow("missing file") << QStringList{"check", "absent.pri"} << QByteArray() << int(cli::ExitBadFile)
                                      << "absent.pri: no such file";
        QTest::newRow("empty file") << QStringList{"list", "in.pri"} << QByteArray("") << int(cli::ExitBadFile)
                                    << "shorter than the 30-byte header";
        QTest::newRow("short header") << QStringList{"check", "in.pri"} << sound.left(29) << int(cli::ExitBadFile)
                                      << "shorter than the 30-byte header";
        QTest::newRow("truncated records") << QStringList{"write", "in.pri"} << announcesMore
                                           << int(cli::ExitBadFile) << "announces 12 commands";
        QTest::newRow("last record cut") << QStringList{"verify", "in.pri"} << sound.left(sound.size() - 1)
                                         << int(cli::ExitBadFile) << "truncated";
        QTest::newRow("trailing bytes") << QStringList{"check", "in.pri"} << sound + QByteArray(4, '\0')
                                        << int(cli::ExitBadFile) << "4 bytes after the 9 commands";
        QTest::newRow("errors block check") << QStringList{"check", "in.pri"} << withErrors
                                            << int(cli::ExitProgramErrors) << "";
        QTest::newRow("errors block write before any device")
            << QStringList{"write", "in.pri"} << withErrors << int(cli::ExitProgramErrors)
            << "the program has errors; nothing was written";
        QTest::newRow("no device for write") << QStringList{"write", "in.pri"} << sound << int(cli::ExitNoDevice)
                                             << "no device";
        QTest::newRow("no device for status") << QStringList{"status", "--json"} << QByteArray()
                                              << int(cli::ExitNoDevice) << "no device";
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
        if (!fileBytes.isNull())
            QVERIFY(test::writeBytes(file("in.pri"), fileBytes));
        for (QString &a : args)
            if (a.endsWith(QLatin1String(".pri")))
                a = file(a);

        const Result r = kv512Run(args);
        QCOMPARE(r.code, exitCode);
        QVERIFY2(r.err.contains(messagePart), qPrintable(r.err));
        if (exitCode != cli::ExitProgramErrors && exitCode != cli::ExitUsage) {
            QCOMPARE(r.err.count(QLatin1Char('\n')), 1);   // one line
            QVERIFY(r.err.startsWith(QLatin1String("kv512: ")));
        }
        if (exitCode != cli::ExitProgramErrors)
            QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    }

    void check_printsTheStationsReport_exitZeroOnSuccess()
    {
        const Result ok = kv512Run({"check", programFile("ok.pri", test::soundProgram())});
        QCOMPARE(ok.code, int(cli::ExitOk));
        const QStringList lines = ok.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.value(0).startsWith(QStringLiteral("Kompilacja rozpoczęta: ")));
        QCOMPARE(lines.value(1), QString(69, QLatin1Char('-')));
        QVERIFY(lines.contains(QStringLiteral("    Rozkazów:    9")));
        QVERIFY(lines.contains(QStringLiteral("    Błędy:       0")));
        QCOMPARE(lines.last(), QStringLiteral("Kompilacja zakończona SUKCESEM"));
        QVERIFY(ok.err.isEmpty());

        const Result empty = kv512Run({"check", programFile("empty.pri", ProgramBuffer())});
        QCOMPARE(empty.code, int(cli::ExitProgramErrors));
        QVERIFY(empty.out.contains(QStringLiteral("Błąd: Brak kommend")));
        QVERIFY(empty.out.trimmed().endsWith(QStringLiteral("Kompilacja zakończona PORAŻKĄ")));
    }

    void list_printsOneLinePerCommand_asTheListingWithoutPadding()
    {
        const ProgramBuffer program = test::soundProgram();
        const QString path = programFile("list.pri", program);
        for (const auto &[flagArgs, layout] :
             {std::pair{QStringList{}, ListingLayout::FourColumns},
              std::pair{QStringList{"--one-column"}, ListingLayout::OneColumn}}) {
            const Result r = kv512Run(QStringList{"list", path} + flagArgs);
            QCOMPARE(r.code, int(cli::ExitOk));
            const QStringList lines = r.out.split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), program.commandCount() + 1);   // and the final line feed
            QVERIFY(lines.last().isEmpty());
            const auto listing = Listing::build(program, layout);
            for (int i = 0; i < program.commandCount(); ++i) {
                QString expected = listing[std::size_t(i)].text;
                while (expected.endsWith(QLatin1Char(' ')))
                    expected.chop(1);
                QCOMPARE(lines[i], expected);
            }
        }
    }

    void list_countAbove999_listsTheFirst999_restIgnored()
    {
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
                                 "--device PATH", "Exit codes", "6  verify found a difference"})
            QVERIFY2(tool.out.contains(QLatin1String(word)), word);
        for (const char *command : {"devices", "check", "list", "write", "read", "verify", "run", "stop", "status"}) {
            const Result r = kv512Run({command, "--help"});
            QCOMPARE(r.code, int(cli::ExitOk));
            QVERIFY2(r.out.startsWith(QStringLiteral("Usage: kv512 ")) && r.out.contains(QLatin1String(command)),
                     command);
            QCOMPARE(kv512Run({"help", command}).out, r.out);
        }
        QVERIFY(kv512Run({"list", "--help"}).out.contains(QStringLiteral("textconv")));
    }

    void devices_json_isAnArrayEvenWhenEmpty()
    {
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
        QCOMPARE(cli::ExitBusy, 7);   // documented in kv512 --help
    }
};

KV512_TEST_MAIN(CliTest)
#include "tst_cli.moc"
