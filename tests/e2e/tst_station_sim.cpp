// The whole station against the real kv512-sim in a process of its own: the
// station's ordinary Linux serial driver finds the simulator through its
// announcement, exactly as an operator's "Połącz" would.

#include "TestMain.h"

#include "StationWithSim.h"
#include "protocol/MessageCodes.h"
#include "program/CommandRecord.h"
#include "sim/Eeprom.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace kv512;
using kv512::test::Patience;

namespace {

const QString Play = QStringLiteral("ID_led_play");
const QString Stop = QStringLiteral("ID_led_stop");

QString lamp(const QLabel *l)
{
    return l->property("picture").toString();
}

// A stored program that keeps running until it is stopped:
//   1: wait 150 ms    2: wait 150 ms    3: jump to line 1
// Each wait holds its line long enough to be seen in the listing.
sim::Eeprom loopingProgram()
{
    sim::Eeprom e;
    e.count = 3;
    e.records[0] = {CmdWaitMs, 4, 0, 0, 0, 150, 0, 0, 0, 0};
    e.records[1] = {CmdWaitMs, 4, 0, 0, 0, 150, 0, 0, 0, 0};
    e.records[2] = {CmdJumpLine, 4, 0, 0, 0, 1, 0, 0, 0, 0};
    return e;
}

} // namespace

class StationSimTest : public QObject
{
    Q_OBJECT

    test::StationWithSim rig;

    TFMain &main() { return rig.main(); }
    UsbLink &usb() { return rig.usb(); }
    test::SimProcess &simProcess() { return *rig.sim; }

    // The simulator, its EEPROM holding `stored` if given, then the station.
    void startBoth(const QStringList &simArgs = {}, const sim::Eeprom *stored = nullptr)
    {
        rig.start(simArgs, [stored](const QString &stateDir) {
            if (!stored)
                return;
            std::string error;
            QVERIFY2(sim::EepromFile::save(sim::EepromFile::fileIn(stateDir.toStdString()), *stored, &error),
                     error.c_str());
        });
    }

    void connectToSim()
    {
        main().ConnectButton->click();
        QCOMPARE(main().Warning1->text(), QStringLiteral("Połączenie zostało nawiązane poprwanie"));
        QCOMPARE(main().Warning2->text(), QStringLiteral("Próba nawiązania połączenia"));
        QCOMPARE(lamp(main().led_usb), Play);
        QVERIFY(usb().connected());
    }

private slots:
    void cleanup() { rig.stop(); }

    void connect_exchangeFrames_disconnect()
    {
        startBoth({QStringLiteral("--firmware"), QStringLiteral("3.7")});
        connectToSim();

        QStringList versions;
        usb().setHandler(MsgDeviceInfo, [&versions](const ReceivedFrame &f) {
            versions << QStringLiteral("%1.%2").arg(f.p(1)).arg(f.p(2));
        });
        usb().SendFrame(MsgDeviceInfo, {4});
        QTRY_COMPARE_WITH_TIMEOUT(versions, QStringList{QStringLiteral("3.7")}, Patience);
        QVERIFY(!usb().timeoutTimer().isEnabled());

        // An acknowledgement the link shows itself.
        usb().SendFrame(MsgSetVmax, {2, 0, 0, 0, 100});
        QTRY_COMPARE_WITH_TIMEOUT(main().Warning2->text(),
                                  QStringLiteral("Prędkość maksymalna dla silnika 2 została ustawiona"), Patience);
        QVERIFY(usb().connected());
        usb().setHandler(MsgDeviceInfo, {});

        main().DisconnectButton->click();
        QCOMPARE(main().Warning1->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(lamp(main().led_usb), Stop);
        QCOMPARE(lamp(main().led_prog), Stop);
        QVERIFY(!usb().connected());

        // The port is free again: a second connection works.
        main().ConnectButton->click();
        QVERIFY(usb().connected());
        QCOMPARE(lamp(main().led_usb), Play);
    }

    void simulatorGone_endsLinkWithNoTimerRunning_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("killed") << QStringLiteral("kill");
        QTest::newRow("unplugged") << QStringLiteral("hangup");
    }
    void simulatorGone_endsLinkWithNoTimerRunning()
    {
        QFETCH(QString, how);
        startBoth();
        connectToSim();
        // Nothing ticks while the line is quiet: only the port's descriptor
        // can notice the simulator going.
        QVERIFY(usb().pollWaitsOnDescriptor());
        QVERIFY(!usb().usbTimer().isEnabled());
        QVERIFY(!usb().timeoutTimer().isEnabled());

        if (how == QLatin1String("kill"))
            QVERIFY(simProcess().stop(SIGKILL));
        else
            QVERIFY(simProcess().command("hangup"));

        QTRY_VERIFY_WITH_TIMEOUT(!usb().connected() || usb().usbTimer().isEnabled(), Patience);
        QVERIFY(!usb().connected());
        QCOMPARE(main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(lamp(main().led_usb), Stop);
        QVERIFY(!usb().usbTimer().isEnabled());
        QVERIFY(!usb().pollOn());
    }

    // A simulator killed outright leaves its announcement. Once a new
    // terminal takes its pty's number and another process its pid, the
    // announcement names a stranger's terminal: "Połącz" must neither open
    // it, nor write into it, nor leave it raw.
    void killedSimulatorsAnnouncement_isNotTrusted_onceItsNumbersAreTaken()
    {
        startBoth();
        const QString announced = simProcess().waitForAnnouncement();
        QStringList lines = test::SimProcess::announcementLines(announced);
        QVERIFY(lines.size() >= 2);
        const QString simPid = QString::number(simProcess().process.processId());
        QVERIFY(simProcess().stop(SIGKILL));
        QVERIFY(QFile::exists(announced));

        // A terminal opened now, as a shell's would be: it usually gets the
        // freed number; if not, the announcement is made to name it.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        QVERIFY(terminal >= 0);
        char name[128] = {};
        QVERIFY(::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0 && ::ptsname_r(terminal, name, sizeof name) == 0);
        const QString slave = QString::fromLocal8Bit(name);
        const int held = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(held >= 0);
        termios before{};
        QCOMPARE(::tcgetattr(held, &before), 0);
        QVERIFY(before.c_lflag & ECHO);
        lines[1] = slave;
        // The dead simulator's pid, now this test's: a live process.
        const QString takenOver = QString(announced).replace("-" + simPid + "-", QStringLiteral("-%1-").arg(::getpid()));
        QVERIFY(takenOver != announced);
        {
            QFile f(takenOver);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lines.join('\n').toUtf8() + "\n");
        }
        QVERIFY(QFile::remove(announced));

        main().ConnectButton->click();
        QVERIFY(!usb().connected());
        QCOMPARE(main().Warning2->text(), QStringLiteral("Próba nawiązania połączenia"));
        QCOMPARE(lamp(main().led_usb), Stop);
        termios after{};
        QCOMPARE(::tcgetattr(held, &after), 0);
        QCOMPARE(after.c_lflag, before.c_lflag);
        QCOMPARE(after.c_iflag, before.c_iflag);
        char byte = 0;
        const ssize_t got = ::read(terminal, &byte, 1);
        const int error = errno;
        QCOMPARE(got, ssize_t(-1)); // nothing was written into it
        QCOMPARE(error, EAGAIN);
        ::close(held);
        ::close(terminal);
    }

    void storedProgramRuns_lampAndLinesFollowTheIndexer()
    {
        const sim::Eeprom program = loopingProgram();
        startBoth({}, &program);
        // The same program in the listing, so the reported lines are seen.
        TFMain &m = main();
        for (int i = 0; i < program.count; ++i) {
            const auto &r = program.records[std::size_t(i)];
            const int at = m.buffer.appendRecord(r[0], r[1]);
            m.buffer.writeValueA(at, r[5]);
            m.buffer.commitAppend();
        }
        m.PrintProgram();
        const QStringList lines = m.ProgramView->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        connectToSim();

        m.PlayProgramButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(m.programLampOn(), Patience);
        QCOMPARE(lamp(m.led_prog), Play);
        for (QPushButton *b : m.controlButtons())
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
        QVERIFY(!m.isPopupAttached());
        // The executed lines are marked in the listing as they come.
        QTRY_VERIFY_WITH_TIMEOUT(m.ProgramView->textCursor().selectedText() == lines[1], Patience);
        QTRY_VERIFY_WITH_TIMEOUT(m.ProgramView->textCursor().selectedText() == lines[0], Patience);

        m.StopButton->click();
        for (QPushButton *b : m.controlButtons())
            QVERIFY2(!b->isHidden(), qPrintable(b->objectName()));
        QTRY_VERIFY_WITH_TIMEOUT(!m.programLampOn(), Patience);
        QCOMPARE(lamp(m.led_prog), Stop);
        QTRY_VERIFY_WITH_TIMEOUT(!usb().timeoutTimer().isEnabled(), Patience);
        QVERIFY(usb().connected());
        QVERIFY(m.isPopupAttached());
    }
};

KV512_TEST_MAIN(StationSimTest)
#include "tst_station_sim.moc"
