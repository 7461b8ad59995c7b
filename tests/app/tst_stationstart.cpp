// kv512-station's command line: --help and --version without a window, a bad
// command line refused, a program file opened as "Otwórz" opens it, and the
// station's icon on every window.

#include "TestMain.h"

#include "StationFixture.h"
#include "app/MainFiles.h"
#include "app/StationArguments.h"
#include "files/FileCommands.h"
#include "files/ProgramFile.h"
#include "program/CommandRecord.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

using namespace kv512;

namespace {

using Action = StationArguments::Action;

// Outcome of one run of the station binary: the exit code, or -1 when the process did not end
// normally, plus standard output and standard error decoded as UTF-8.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// The real kv512-station with the xcb platform and no display: anything that
// tried to open a window would fail.
Run station(const QStringList &arguments)
{
    // Without DISPLAY or WAYLAND_DISPLAY and with xcb forced, the binary cannot reach any display.
    // A run that exits 0 with the expected output therefore shows that no window was needed.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Leak detection is switched off so that a sanitizer leak report cannot add text to stderr or
    // change the exit code being compared.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV512_STATION_BINARY), arguments);
    // The run gets 30 seconds. A process that hangs is killed and then waited on so it is reaped.
    // Qt reports a killed process as CrashExit, so the check below leaves its code at -1.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
    }
    Run r;
    // exitCode() has no meaning after a crash. Mapping a crash to -1 keeps it from matching an
    // expected 0 or 2.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Succeeds only if the file opens for writing and every byte of data is written; a short write
// counts as failure.
bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Exercises argument parsing in-process and the real binary out of process. The shared fixture f
// is started and stopped inside each test that needs a station.
class StationStartTest : public QObject
{
    Q_OBJECT

    StationFixture f;

private slots:
    // Runs once before any test, so the application is prepared before the fixture builds windows
    // or icons.
    void initTestCase() { Station::prepareApplication(); }

    // Each row gives the expected action, the absolute file name and the error text. The action is
    // compared as an int.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error");

        // Relative names are resolved against the working directory. For example, "taśma.pri" is
        // expected as the current path plus "/taśma.pri".
        const QString here = QDir::currentPath() + QLatin1Char('/');
        QTest::newRow("nothing") << QStringList{} << int(Action::Start) << QString() << QString();
        QTest::newRow("relative file made absolute")
            << QStringList{QStringLiteral("taśma.pri")} << int(Action::Start) << here + QStringLiteral("taśma.pri")
            << QString();
        QTest::newRow("absolute file") << QStringList{QStringLiteral("/srv/a b.pri")} << int(Action::Start)
                                       << QStringLiteral("/srv/a b.pri") << QString();
        // "--" ends option parsing, so "-x.pri" is taken as a relative file name and made absolute
        // instead of being rejected as an option.
        QTest::newRow("file after --") << QStringList{QStringLiteral("--"), QStringLiteral("-x.pri")}
                                       << int(Action::Start) << here + QStringLiteral("-x.pri") << QString();
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << int(Action::Help) << QString() << QString();
        // A help flag after a file name still gives Help, and the file is dropped.
        QTest::newRow("-h after a file") << QStringList{QStringLiteral("a.pri"), QStringLiteral("-h")}
                                         << int(Action::Help) << QString() << QString();
        // Help takes precedence over an unknown option, but the fault text is still kept in error.
        QTest::newRow("--help wins over a fault")
            << QStringList{QStringLiteral("--frob"), QStringLiteral("--help")} << int(Action::Help) << QString()
            << QStringLiteral("unknown option: --frob");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << int(Action::Version) << QString()
                                   << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("-q")} << int(Action::Error) << QString()
                                        << QStringLiteral("unknown option: -q");
        // The error names how many files were given, here 2.
        QTest::newRow("two files") << QStringList{QStringLiteral("a.pri"), QStringLiteral("b.pri")}
                                   << int(Action::Error) << QString()
                                   << QStringLiteral("one program file at a time, not 2");
        QTest::newRow("empty name") << QStringList{QString()} << int(Action::Error) << QString()
                                    << QStringLiteral("empty file name");
    }

    // Action, file and error are all compared, so a row also fails when an unexpected file or
    // error appears.
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(QString, file);
        QFETCH(QString, error);
        const StationArguments parsed = StationArguments::parse(arguments);
        QCOMPARE(int(parsed.action), action);
        QCOMPARE(parsed.file, file);
        QCOMPARE(parsed.error, error);
    }

    // Help and version must exit 0 with the exact text on stdout and nothing on stderr. The
    // version line is built from KV512_VERSION, e.g. "kv512-station " followed by that macro and
    // "\n".
    void binary_answersWithoutWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << StationArguments::helpText()
                                << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << StationArguments::helpText() << QString();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                                   << QStringLiteral("kv512-station " KV512_VERSION "\n") << QString();
    }

    void binary_answersWithoutWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = station(arguments);
        // Comparing stderr first shows any platform or crash message before a mismatch in the
        // output is reported.
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, out);
        QCOMPARE(r.code, code);
    }

    // Uses the offscreen platform, so any failure here comes from the argument check and not from
    // a missing display. The binary must exit with 2, write nothing to stdout, and name the fault
    // and the help hint on stderr.
    void binary_refusesBadCommandLine()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV512_STATION_BINARY), {QStringLiteral("--frob")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString());
        // Whole lines are matched, so other lines on stderr do not cause a failure.
        const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
        // On failure, all stderr lines are printed joined by '|'.
        QVERIFY2(lines.contains(QStringLiteral("kv512-station: unknown option: --frob")), qPrintable(lines.join('|')));
        QVERIFY(lines.contains(QStringLiteral("Try 'kv512-station --help'.")));
    }

    // Writes a two-command program to a temporary file and opens it by path, then checks that the
    // buffer, listing, caption, status and current file match an ordinary open.
    void fileArgument_opensAsOpenDoes()
    {
        f.start();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("taśma.pri"));
        ProgramBuffer program;
        // Each record is reserved with appendRecord, its A value is set, and then it is committed.
        // The file holds a GoTo with A = 12000 followed by an End for the controller.
        program.appendRecord(CmdGoTo, 1);
        program.writeValueA(0, 12000);
        program.commitAppend();
        program.appendRecord(CmdEnd, ControllerMotor);
        program.commitAppend();
        QVERIFY(writeAll(path, ProgramFile::encode(program)));

        TFMain &m = f.main();
        m.files->openFile(path);

        QVERIFY(m.buffer == program);
        // One non-empty listing line per command gives 2.
        QCOMPARE(m.ProgramView->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
        QCOMPARE(m.FormCaption->text(), QStringLiteral("Kalvitor KV512  -  [") + path + QLatin1Char(']'));
        QCOMPARE(m.Warning2->text(), FileCommands::MsgOpened);
        QCOMPARE(m.files->commands().currentFileName(), path);
        // No dialog: the name came from the command line.
        QCOMPARE(f.dialogs.asked, QStringList{});

        // A second file asks about the program now in the listing, as Open does.
        f.dialogs.yesNoAnswers = {false};
        m.files->openFile(path);
        QCOMPARE(f.dialogs.asked,
                 QStringList{QStringLiteral("yesno|Otwórz plik|Czy chcesz zapisać bieżący program?")});
        f.stop();
    }

    // A missing file must give the open error. A file of 25 zero bytes exists but cannot be
    // decoded, so it must give the read error.
    void fileArgument_failuresShowOnStatusLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("status");
        QTest::newRow("missing") << QByteArray() << false << FileCommands::MsgOpenError;
        QTest::newRow("cut short") << QByteArray(25, '\0') << true << FileCommands::MsgReadError;
    }

    // After a failed open, the station stays as a new, empty program: the caption shows the new
    // title, there is no current file name and the buffer has no commands.
    void fileArgument_failuresShowOnStatusLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exists);
        QFETCH(QString, status);
        f.start();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zły.pri"));
        // In the missing row nothing is written, so the path does not exist.
        if (exists)
            QVERIFY(writeAll(path, bytes));
        TFMain &m = f.main();
        m.files->openFile(path);
        QCOMPARE(m.Warning2->text(), status);
        QCOMPARE(m.FormCaption->text(), FileCommands::NewTitle);
        QVERIFY(m.files->commands().currentFileName().isEmpty());
        QCOMPARE(m.buffer.commandCount(), 0);
        f.stop();
    }

    // Every one of the station's 10 windows must have an icon with a 48×48 size whose centre pixel
    // is not fully transparent.
    void everyWindowCarriesTheIcon()
    {
        f.start();
        const QList<QWidget *> windows = f.station->windows();
        // The count is fixed at 10, so adding or removing a window requires updating this number.
        QCOMPARE(windows.size(), 10);
        for (QWidget *w : windows) {
            const QIcon icon = w->windowIcon();
            QVERIFY2(!icon.isNull(), qPrintable(w->objectName()));
            QVERIFY2(icon.availableSizes().contains(QSize(48, 48)), qPrintable(w->objectName()));
            // Drawn, not blank.
            const QImage image = icon.pixmap(48, 48).toImage();
            QVERIFY2(image.pixelColor(24, 24).alpha() > 0, qPrintable(w->objectName()));
        }
        f.stop();
    }
};

KV512_TEST_MAIN(StationStartTest)
#include "tst_stationstart.moc"
