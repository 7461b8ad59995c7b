// The whole station against the real kv512-sim in a process of its own: the
// station's ordinary Linux serial driver finds the simulator through its
// announcement, exactly as an operator's "Połącz" would.

#include "TestMain.h"

#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "app/Main.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "protocol/MessageCodes.h"
#include "link/UsbLink.h"
#include "program/CommandRecord.h"
#include "sim/Eeprom.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

using namespace kv512;
using kv512::test::SimProcess;

namespace {

// Waits are generous: the machine may be busy with other builds and tests.
constexpr int Patience = 30000;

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

    std::unique_ptr<SimProcess> sim;
    test::ScriptedDialogs dialogs;
    std::unique_ptr<Station> station;
    QByteArray savedRuntime;

    TFMain &main() { return station->main(); }
    UsbLink &usb() { return station->main().link->usb(); }

    // Starts the simulator with a private runtime folder (its announcement)
    // and state folder (its EEPROM), then the station, which looks for
    // devices in that same runtime folder.
    void startBoth(const QStringList &simArgs = {}, const sim::Eeprom *stored = nullptr)
    {
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->runtime.isValid());
        QVERIFY(sim->state.isValid());
        if (stored) {
            std::string error;
            QVERIFY2(sim::EepromFile::save(sim::EepromFile::fileIn(sim->stateDir().toStdString()), *stored, &error),
                     error.c_str());
        }
        // Should this test process die outright, the simulator goes with it.
        sim->process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QVERIFY2(sim->start(simArgs), qPrintable(sim->process.errorString()));
        QVERIFY2(!sim->waitForAnnouncement({}, Patience).isEmpty(), "the simulator did not announce itself");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sim->runtime.path()));

        dialogs = test::ScriptedDialogs{};
        station = std::make_unique<Station>(dialogs);
        main().show();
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
    void initTestCase() { savedRuntime = qgetenv("XDG_RUNTIME_DIR"); }

    void cleanup()
    {
        // The station first (it closes its end), then the simulator, which
        // is killed whatever the test left it doing.
        station.reset();
        if (sim) {
            sim->stop(SIGTERM);
            sim.reset();
        }
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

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
            QVERIFY(sim->stop(SIGKILL));
        else
            QVERIFY(sim->command("hangup"));

        QTRY_VERIFY_WITH_TIMEOUT(!usb().connected() || usb().usbTimer().isEnabled(), Patience);
        QVERIFY(!usb().connected());
        QCOMPARE(main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(lamp(main().led_usb), Stop);
        QVERIFY(!usb().usbTimer().isEnabled());
        QVERIFY(!usb().pollOn());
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
