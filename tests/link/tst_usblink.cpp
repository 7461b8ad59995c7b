/*
 * Checks UsbLink, the station's framed serial link, against FakeD2xx with SteppedTimers, so time
 * passes only when a test advances it. Each advance(n) runs the UsbTimer poll and the
 * reply-timeout ticks that fall due. Rig wires the fake driver, timers, RecordingHost and a
 * DeviceSession that turns the link's reports into status lines, lamps and window events. The
 * tests cover whether the poll is driven by the port's descriptor or the 1 ms timer, connecting
 * and disconnecting, dispatch of frames to per-code handlers, the 700 ms reply timeout with two
 * resends, and the recorded cause of a link end.
 */
#include "TestMain.h"

#include "RecordingHost.h"
#include "link/FakeD2xx.h"
#include "link/ListingSelection.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"
#include "device/DeviceSession.h"

using namespace kv512;
using d2xx::FakeD2xx;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(FakeD2xx::Failure)

namespace {

// Lamp image names as the host records them: Play for lit, Stop for out.
const QString Play = QStringLiteral("ID_led_play");
const QString Stop = QStringLiteral("ID_led_stop");
// Opened and Reopened are distinct strings: connecting yields Opened, while the link-ready
// acknowledgement (code 10) yields Reopened, so a test can tell which path produced a line.
const QString Opened = QStringLiteral("Połączenie zostało nawiązane poprwanie");
const QString Reopened = QStringLiteral("Połączenie zostało nawiązane poprawnie");
const QString Ended = QStringLiteral("Połączenie zostało zakończone");
const QString Trying = QStringLiteral("Próba nawiązania połączenia");
const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");
const QString NoAnswer = QStringLiteral("Urządzenie nie odpowiada");

// The station as the link sees it: fake driver, stepped clock, recording
// host, and the device session that words what the link reports and
// passes the executed line on, as the main window selects it.
struct Rig
{
    FakeD2xx driver;
    SteppedTimers timers;
    test::RecordingHost host;
    // Members are built in declaration order, so the link can take the driver, timers and host
    // shell declared above it, and the session can take the link.
    UsbLink link{host.shell, driver, timers.factory()};
    DeviceSession device{link, host.shell};

    Rig()
    {
        // Turns each executed line the session reports into a "select N" host event, as the main
        // window would select it.
        QObject::connect(&device, &DeviceSession::executedLineReported,
                         [this](int line) { host.events << QStringLiteral("select %1").arg(line); });
    }

    // Connects, then clears the host's records and the fake's call and write logs, so later checks
    // see only what follows the connection.
    void connect()
    {
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        host.clear();
        driver.clearCalls();
        driver.clearWrites();
    }
    // The indexer sends a frame; the next poll reads it.
    void receive(std::uint8_t code, std::uint8_t running, const Bytes &payload = {})
    {
        // Relies on the timer-driven poll: one 1 ms step lets UsbTimer read what was just fed.
        driver.feed(frame::encode(code, running, payload));
        timers.advance(1);
    }
};

Bytes frameBytes(std::uint8_t code, const Bytes &payload, std::uint8_t running = 0)
{
    return frame::encode(code, running, payload);
}

} // namespace

class UsbLinkTest : public QObject
{
    Q_OBJECT

private slots:
    // --- what drives the poll -----------------------------------------

    // A driver that offers the port's descriptor drives the poll alone:
    // the stepped UsbTimer never ticks here, yet every frame is read, also
    // the bytes the driver took off the descriptor beyond what it counted.
    void descriptorDriver_pollRunsWithoutTimer()
    {
        Rig rig;
        // Offered before connecting; connect() then checks that the link waits on the descriptor
        // and leaves UsbTimer off.
        rig.driver.offerDescriptor();
        rig.connect();
        QVERIFY(rig.link.pollWaitsOnDescriptor());
        QVERIFY(rig.link.pollOn());
        QVERIFY(!rig.link.usbTimer().isEnabled());

        const Bytes first = frameBytes(MsgSetVmin, {3});
        Bytes both = first;
        const Bytes second = frameBytes(MsgSetVmax, {2});
        both.insert(both.end(), second.begin(), second.end());
        // The fake reports only the first frame's size as available, and only once. Both frames
        // must still be handled, so the link has to take in the bytes the driver read beyond its
        // count; pendingBytes of 0 confirms nothing is left behind.
        rig.driver.countAtMostOnce(d2xx::DWORD(first.size()));
        rig.driver.feed(both);
        QTRY_COMPARE_WITH_TIMEOUT(rig.host.statuses.size(), 2, 5000);
        QCOMPARE(rig.host.statuses.last(), QStringLiteral("Prędkość maksymalna dla silnika 2 została ustawiona"));
        QCOMPARE(rig.driver.pendingBytes(), std::size_t(0));
        QVERIFY(!rig.link.usbTimer().isEnabled());
    }

    // The unplug wakes the poll through the descriptor, with no timer.
    void descriptorDriver_unplugEndsTheLinkWithoutTimer()
    {
        Rig rig;
        rig.driver.offerDescriptor();
        rig.connect();
        // With no timer running, the unplug reaches the link only through the descriptor wake;
        // QTRY runs the event loop for up to 5 s.
        rig.driver.setFailure(FakeD2xx::Failure::Unplugged);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.link.connected(), 5000);
        QCOMPARE(rig.host.statuses, QStringList{Ended});
        QCOMPARE(rig.host.usbLamp, Stop);
        QVERIFY(!rig.link.pollOn());
        QVERIFY(!rig.link.usbTimer().isEnabled());
    }

    // Around the firmware stream the poll is off: fed bytes wake nothing.
    void descriptorDriver_pollingOffReadsNothing()
    {
        Rig rig;
        rig.driver.offerDescriptor();
        rig.connect();
        rig.link.setPolling(false);
        rig.driver.feed(frameBytes(MsgSetVmin, {3}));
        // Two event passes with polling off: no status appears and FT_Read is never called.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(rig.host.statuses.isEmpty());
        QCOMPARE(rig.driver.callCount("FT_Read"), 0);
        rig.link.setPolling(true);
        QTRY_COMPARE_WITH_TIMEOUT(rig.host.statuses.size(), 1, 5000);
    }

    // A driver without a descriptor keeps the 1 ms UsbTimer.
    void fakeWithoutDescriptor_keepsTheOneMillisecondTimer()
    {
        Rig rig;
        rig.connect();
        QVERIFY(!rig.link.pollWaitsOnDescriptor());
        QVERIFY(rig.link.usbTimer().isEnabled());
        QCOMPARE(rig.link.usbTimer().interval(), 1);
        rig.link.setPolling(false);
        QVERIFY(!rig.link.usbTimer().isEnabled());
        rig.link.setPolling(true);
        QVERIFY(rig.link.usbTimer().isEnabled());
    }

    // --- connecting and disconnecting ---------------------------------

    void connect_reportsAndLightsAsTheDriverAnswers_data()
    {
        QTest::addColumn<FakeD2xx::Failure>("failure");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("usbLamp");

        // Without a device, only the Trying line appears.
        QTest::newRow("no device") << FakeD2xx::Failure::NoDevice << "Kalvitor KV512" << QStringList{Trying}
                                   << false << Stop;
        // Opened precedes Trying because the lists follow the order the host's lines stand in.
        QTest::newRow("indexer attached") << FakeD2xx::Failure::None << "Kalvitor KV512"
                                          << QStringList{Opened, Trying} << true << Play;
        // Both an open failure and a list holding only another device end with Opened, Ended,
        // Trying and no connection.
        QTest::newRow("open fails") << FakeD2xx::Failure::OpenFailure << "Kalvitor KV512"
                                    << QStringList{Opened, Ended, Trying} << false << Stop;
        QTest::newRow("other device only") << FakeD2xx::Failure::None << "USB Serial Converter"
                                           << QStringList{Opened, Ended, Trying} << false << Stop;
        // A failing detail query still ends connected: the no-devices line appears between Opened
        // and Reopened.
        QTest::newRow("detail query fails")
            << FakeD2xx::Failure::DetailFailure << "Kalvitor KV512"
            << QStringList{Opened, QStringLiteral("Nie znaleziono urządzeń USB"), Reopened, Trying} << true << Play;
    }
    void connect_reportsAndLightsAsTheDriverAnswers()
    {
        QFETCH(FakeD2xx::Failure, failure);
        QFETCH(QString, description);
        QFETCH(QStringList, statuses);
        QFETCH(bool, connected);
        QFETCH(QString, usbLamp);

        Rig rig;
        rig.driver.setFailure(failure);
        // One listed device with the row's description and serial "A1".
        rig.driver.setDevices({{description.toStdString(), "A1"}});
        rig.link.ConnectButtonClick();

        QCOMPARE(rig.host.statuses, statuses);
        QCOMPARE(rig.link.connected(), connected);
        QCOMPARE(rig.host.usbLamp, usbLamp);
        QCOMPARE(rig.link.usbLampOn(), usbLamp == Play);
        // UsbTimer runs exactly when the link is connected, since this fake offers no descriptor.
        QCOMPARE(rig.link.usbTimer().isEnabled(), connected);
        QCOMPARE(rig.driver.isOpen(), connected);
        QCOMPARE(rig.host.warning2, Trying);
    }

    void connect_detailAndConfigurationFailing_releasesQuietly()
    {
        // The lamp is already out when the configuration fails: nothing more
        // is reported, but neither the handle nor the poll are left behind.
        struct PurgeFails : FakeD2xx
        {
            // The purge really happens in the fake, but its error makes configuration fail after
            // the port was opened.
            d2xx::FT_STATUS FT_Purge(d2xx::FT_HANDLE h, d2xx::DWORD mask) override
            {
                FakeD2xx::FT_Purge(h, mask);
                return d2xx::FT_IO_ERROR;
            }
        };
        PurgeFails driver;
        driver.setFailure(FakeD2xx::Failure::DetailFailure);
        SteppedTimers timers;
        test::RecordingHost host;
        UsbLink link(host.shell, driver, timers.factory());
        DeviceSession device(link, host.shell);
        link.ConnectButtonClick();
        // Unlike the detail-failure row, there is no Reopened and no connection; the handle is
        // closed, the timer is off and no window event is sent.
        QCOMPARE(host.statuses, (QStringList{Opened, QStringLiteral("Nie znaleziono urządzeń USB"), Trying}));
        QVERIFY(!link.connected());
        QCOMPARE(host.usbLamp, Stop);
        QVERIFY(!link.usbTimer().isEnabled());
        QVERIFY(!driver.isOpen());
        QVERIFY(host.events.isEmpty());
    }

    void connect_configuresTheSerialLine()
    {
        Rig rig;
        rig.link.ConnectButtonClick();
        QCOMPARE(rig.driver.openedDescription(), std::string("Kalvitor KV512"));
        // 111111 baud, 8 data bits, 1 stop bit, no parity and no flow control, then a purge with
        // mask 3; the poll timer is 1 ms.
        QCOMPARE(rig.driver.baudRate(), d2xx::DWORD(111111));
        QCOMPARE(rig.driver.wordLength(), d2xx::FT_BITS_8);
        QCOMPARE(rig.driver.stopBits(), d2xx::FT_STOP_BITS_1);
        QCOMPARE(rig.driver.parity(), d2xx::FT_PARITY_NONE);
        QCOMPARE(rig.driver.flowControl(), d2xx::FT_FLOW_NONE);
        QCOMPARE(rig.driver.lastPurgeMask(), d2xx::DWORD(3));
        QCOMPARE(rig.link.usbTimer().interval(), 1);
        QCOMPARE(rig.host.warning1, Opened);
    }

    void connect_whileConnected_doesNothingAtAll()
    {
        Rig rig;
        rig.connect();
        // A second click while connected makes no driver call and produces no status and no lamp
        // load.
        rig.link.ConnectButtonClick();
        QVERIFY(rig.host.statuses.isEmpty());
        QVERIFY(rig.driver.calls().empty());
        QVERIFY(rig.host.lampLoads.isEmpty());
    }

    void disconnect_whileConnected_endsOnBothLines()
    {
        Rig rig;
        rig.connect();
        // Code 1 with running flag 1 lights the program lamp, so the disconnect has a lamp to put
        // out.
        rig.receive(1, 1);   // program lamp on
        rig.host.clear();
        rig.link.DisconnectButtonClick();

        QCOMPARE(rig.host.warning1, Ended);
        QCOMPARE(rig.host.warning2, Ended);
        QCOMPARE(rig.host.usbLamp, Stop);
        QCOMPARE(rig.host.programLamp, Stop);
        QVERIFY(!rig.link.connected());
        QVERIFY(!rig.link.usbTimer().isEnabled());
        // stopViewTimers is the first event, and there is exactly one close.
        QCOMPARE(rig.host.events.first(), QStringLiteral("stopViewTimers"));
        QCOMPARE(rig.driver.callCount("FT_Close"), 1);
        QVERIFY(!rig.driver.isOpen());
    }

    void disconnect_whileDisconnected_onlyReports()
    {
        Rig rig;
        // Disconnecting while disconnected only reports Ended; the driver is never touched.
        rig.link.DisconnectButtonClick();
        QCOMPARE(rig.host.statuses, QStringList{Ended});
        QVERIFY(rig.host.lampLoads.isEmpty());
        QVERIFY(rig.driver.calls().empty());
    }

    void unplugDuringPoll_tearsDownWithinOnePoll()
    {
        Rig rig;
        rig.connect();
        // A pending send arms the timeout and two bytes wait unread, yet the unplug found on the
        // next tick ends the link without any FT_Read. It disarms the timeout, hides the windows
        // in the listed order and shows the control buttons.
        rig.link.SendFrame(1, {4});
        rig.driver.feed({0xFF, 0xFF});
        rig.driver.setFailure(FakeD2xx::Failure::Unplugged);
        rig.timers.advance(1);

        QCOMPARE(rig.host.statuses, QStringList{Ended});
        QVERIFY(!rig.link.connected());
        QCOMPARE(rig.host.usbLamp, Stop);
        QCOMPARE(rig.host.programLamp, Stop);
        QCOMPARE(rig.host.events, (QStringList{"hide FPodgladSilniki", "hide FPodgladWejscia", "hide FKompilacja",
                                               "hide FLog", "ShowControlButtons"}));
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
        QVERIFY(!rig.link.usbTimer().isEnabled());
        QCOMPARE(rig.driver.callCount("FT_Close"), 1);
        QCOMPARE(rig.driver.callCount("FT_Read"), 0);
        // Nothing more happens on later ticks.
        rig.timers.advance(3000);
        QCOMPARE(rig.host.statuses, QStringList{Ended});
    }

    void reconnect_afterUnplug_opensAgain()
    {
        Rig rig;
        rig.connect();
        rig.driver.setFailure(FakeD2xx::Failure::Unplugged);
        rig.timers.advance(1);
        // Clearing the failure is enough for the next click to reconnect with Opened and Trying.
        rig.driver.setFailure(FakeD2xx::Failure::None);
        rig.host.clear();
        rig.link.ConnectButtonClick();
        QCOMPARE(rig.host.statuses, (QStringList{Opened, Trying}));
        QVERIFY(rig.link.connected());
    }

    // --- receiving and dispatching ------------------------------------

    void frame_isDispatchedOnce_whetherWholeOrByteByByte_data()
    {
        QTest::addColumn<int>("bytesPerPoll");
        QTest::newRow("whole frame in one poll") << 64;
        QTest::newRow("one byte per poll") << 1;
        QTest::newRow("three bytes per poll") << 3;
    }
    void frame_isDispatchedOnce_whetherWholeOrByteByByte()
    {
        QFETCH(int, bytesPerPoll);
        Rig rig;
        rig.connect();
        QList<Bytes> seen;
        rig.link.setHandler(MsgMotorState, [&](const ReceivedFrame &f) {
            seen << Bytes(f.payload().begin(), f.payload().end());
        });
        const Bytes payload{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        const Bytes f = frameBytes(MsgMotorState, payload);
        // Feeds the frame in chunks of bytesPerPoll with one poll each. The 64-byte row exceeds
        // the frame length, so the whole frame arrives in one poll; std::min keeps the last chunk
        // inside the frame.
        for (std::size_t i = 0; i < f.size(); i += std::size_t(bytesPerPoll)) {
            const auto end = std::min(f.size(), i + std::size_t(bytesPerPoll));
            rig.driver.feed(Bytes(f.begin() + long(i), f.begin() + long(end)));
            rig.timers.advance(1);
        }
        // The extra ticks show that a complete frame is not dispatched a second time.
        rig.timers.advance(10);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), payload);
        QCOMPARE(rig.driver.pendingBytes(), std::size_t(0));
    }

    void twoFramesAndNoise_inOnePoll_dispatchedInOrder()
    {
        Rig rig;
        rig.connect();
        QList<int> codes;
        for (std::uint8_t c : {MsgMotorState, MsgIoState, MsgWriteRecord})
            rig.link.setHandler(c, [&](const ReceivedFrame &f) { codes << f.code(); });
        // Three noise bytes and then frames with codes 2, 17 and 1 arrive in one poll.
        Bytes stream{0x12, 0xFF, 0x00};
        for (const Bytes &f : {frameBytes(2, {4}), frameBytes(17, {}), frameBytes(1, {9})})
            stream.insert(stream.end(), f.begin(), f.end());
        stream[stream.size() - 3] ^= 0x40;   // the third frame fails its sum
        rig.driver.feed(stream);
        rig.timers.advance(1);
        // The first two are dispatched in order, and the corrupted third is dropped.
        QCOMPARE(codes, (QList<int>{2, 17}));
    }

    void runningFlag_drivesProgramLampAndButtons()
    {
        Rig rig;
        rig.connect();
        // Running flag 1 on the link-ready frame lights the program lamp, hides FSterowanie and
        // hides the control buttons.
        rig.receive(MsgLinkReady, 1);
        QCOMPARE(rig.host.programLamp, Play);
        QVERIFY(rig.link.programLampOn());
        QCOMPARE(rig.host.events, (QStringList{"hide FSterowanie", "HideControlButtons"}));

        rig.host.clear();
        // The same flag again changes nothing: no event and no lamp load.
        rig.receive(MsgProgramStart, 1);
        QVERIFY(rig.host.events.isEmpty());
        QVERIFY(rig.host.lampLoads.isEmpty());

        // Running flag 2 turns the lamp out and shows the buttons; a later 0 while the lamp is
        // already out does nothing.
        rig.receive(MsgProgramStop, 2);
        QCOMPARE(rig.host.programLamp, Stop);
        QVERIFY(!rig.link.programLampOn());
        QCOMPARE(rig.host.events, QStringList{"ShowControlButtons"});

        rig.host.clear();
        rig.receive(MsgProgramStop, 0);
        QVERIFY(rig.host.events.isEmpty());
        QVERIFY(rig.host.lampLoads.isEmpty());
    }

    void runningFlagZero_whileLampOn_showsButtons()
    {
        Rig rig;
        rig.connect();
        rig.receive(MsgProgramStart, 1);
        rig.host.clear();
        rig.receive(MsgProgramStop, 0);
        // The lamp load record shows the program lamp switched to the stop image once.
        QCOMPARE(rig.host.lampLoads, QStringList{"led_prog=ID_led_stop"});
        QCOMPARE(rig.host.events, QStringList{"ShowControlButtons"});
    }

    void linkEnd_whileProgramRuns_lampOutAndRelitAfterReconnect_data()
    {
        QTest::addColumn<bool>("byTimeout");
        QTest::newRow("Disconnect") << false;
        QTest::newRow("reply time-out gives up") << true;
    }

    void linkEnd_whileProgramRuns_lampOutAndRelitAfterReconnect()
    {
        // The program lamp's flag is what the lamp shows: out with the link,
        // the buttons the running program hid come back, and a program still
        // running after the reconnection lights the lamp again.
        QFETCH(bool, byTimeout);
        Rig rig;
        rig.connect();
        rig.receive(MsgLinkReady, 1);
        QVERIFY(rig.link.programLampOn());
        rig.host.clear();

        if (byTimeout) {
            rig.link.SendFrame(MsgDeviceInfo, {4});
            // 3 × 700 ms covers two resends and the give-up that ends the link.
            rig.timers.advance(3 * 700);
        } else {
            rig.link.DisconnectButtonClick();
        }
        QVERIFY(!rig.link.connected());
        QCOMPARE(rig.host.programLamp, Stop);
        QVERIFY(!rig.link.programLampOn());
        // The buttons the running program hid are shown exactly once, and they are never hidden
        // again while the link is down.
        QCOMPARE(rig.host.events.count(QStringLiteral("ShowControlButtons")), 1);
        QVERIFY(!rig.host.events.contains(QStringLiteral("HideControlButtons")));

        rig.connect();
        rig.receive(MsgLinkReady, 1);
        QCOMPARE(rig.host.programLamp, Play);
        QVERIFY(rig.link.programLampOn());
        QCOMPARE(rig.host.events, (QStringList{"hide FSterowanie", "HideControlButtons"}));

        rig.host.clear();
        // After the reconnection, running 0 turns the lamp out again and shows the buttons.
        rig.receive(MsgLinkReady, 0);
        QCOMPARE(rig.host.programLamp, Stop);
        QCOMPARE(rig.host.events, QStringList{"ShowControlButtons"});
    }

    void linkEnd_withoutRunningProgram_leavesButtonsAlone()
    {
        Rig rig;
        rig.connect();
        // The lamp was never lit, so ending the link leaves the buttons alone.
        rig.receive(MsgLinkReady, 0);
        rig.host.clear();
        rig.link.DisconnectButtonClick();
        QVERIFY(!rig.host.events.contains(QStringLiteral("ShowControlButtons")));
    }

    void acknowledgements_showTheirTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("motor");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 outputs") << 3 << 0 << QStringLiteral("Stan wyjść został zaktualizowany");
        QTest::newRow("4 mode") << 4 << 3 << QStringLiteral("Tryb pracy dla silnika 3 został ustawiony");
        QTest::newRow("5 vmin") << 5 << 1 << QStringLiteral("Prędkość minimalna dla silnika 1 została ustawiona");
        QTest::newRow("6 vmax") << 6 << 2 << QStringLiteral("Prędkość maksymalna dla silnika 2 została ustawiona");
        QTest::newRow("7 amax") << 7 << 1
                                << QStringLiteral("Przyspieszenie maksymalne dla silnika 1 zostało ustawione");
        QTest::newRow("8 vdest") << 8 << 2 << QStringLiteral("Prędkość zadana dla silnika 2 została ustawiona");
        QTest::newRow("9 xdest") << 9 << 3 << QStringLiteral("Pozycja zadana dla silnika 3 została ustawiona");
        QTest::newRow("28 jog up") << 28 << 1 << QStringLiteral("Pozycja zadana dla silnika 1 została ustawiona");
        QTest::newRow("29 jog down") << 29 << 2 << QStringLiteral("Pozycja zadana dla silnika 2 została ustawiona");
        // The motor byte is printed as it stands, with no range limit; 200 appears in the text.
        QTest::newRow("motor 200") << 4 << 200 << QStringLiteral("Tryb pracy dla silnika 200 został ustawiony");
        QTest::newRow("10 link ready") << 10 << 0 << Reopened;
        // Motor -1 stands for an empty payload; the missing byte reads as motor 0.
        QTest::newRow("ack without payload") << 5 << -1
                                             << QStringLiteral("Prędkość minimalna dla silnika 0 została ustawiona");
    }
    void acknowledgements_showTheirTexts()
    {
        QFETCH(int, code);
        QFETCH(int, motor);
        QFETCH(QString, text);
        Rig rig;
        rig.connect();
        // Sending first arms the reply timeout; std::max keeps the sent byte at 1 or more for the
        // -1 and 0 rows.
        rig.link.SendFrame(std::uint8_t(code), {std::uint8_t(std::max(motor, 1))});
        rig.receive(std::uint8_t(code), 0, motor < 0 ? Bytes{} : Bytes{std::uint8_t(motor)});
        QCOMPARE(rig.host.statuses, QStringList{text});
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
    }

    void codesWithoutHandling_onlyStopTheTimeout_data()
    {
        QTest::addColumn<int>("code");
        // Codes with no text of their own; 255 is the largest code byte.
        for (int c : {0, 12, 13, 16, 22, 26, 27, 30, 255})
            QTest::newRow(qPrintable(QString::number(c))) << c;
    }
    void codesWithoutHandling_onlyStopTheTimeout()
    {
        QFETCH(int, code);
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgProgramStart, {4});
        // Running flag 1 still drives the program lamp, which gives the two events checked below.
        // The reply only stops the timeout, without writing any status.
        rig.receive(std::uint8_t(code), 1, {4, 5});
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
        QVERIFY(rig.host.statuses.isEmpty());
        QCOMPARE(rig.host.events, (QStringList{"hide FSterowanie", "HideControlButtons"}));
        // Five seconds on, nothing has appeared, so the timeout was stopped for good rather than
        // re-armed.
        rig.timers.advance(5000);
        QVERIFY(rig.host.statuses.isEmpty());
    }

    void shortReply_readsZeroForBytesItDoesNotCarry()
    {
        Rig rig;
        rig.connect();
        QList<int> fields;
        rig.link.setHandler(MsgMotorState, [&](const ReceivedFrame &f) {
            // p(i) indexes the payload and reads 0 past its end or for a negative index. The
            // 19-byte reply gives 0x77 for indexes 1, 2, 3 and 18, and 0 for 55 and -1. The {4, 9}
            // reply gives 9 for index 1 and 0 everywhere else.
            fields << f.p(1) << f.p(2) << f.p(3) << f.p(18) << f.p(55) << f.p(-1);
        });
        rig.receive(MsgMotorState, 0, Bytes(19, 0x77));
        rig.receive(MsgMotorState, 0, {4, 9});
        QCOMPARE(fields, (QList<int>{0x77, 0x77, 0x77, 0x77, 0, 0, 9, 0, 0, 0, 0, 0}));
    }

    void programLine_selectsTheReportedLine()
    {
        Rig rig;
        rig.connect();
        // The line number is bytes 1 and 2, big-endian: 0x01 × 256 + 0x02 = 258.
        rig.receive(MsgProgramLine, 1, {4, 0x01, 0x02});
        QVERIFY(rig.host.events.contains(QStringLiteral("select 258")));
    }

    void listingLineSpan_staysWithinTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("start");   // -1: nothing selected
        QTest::addColumn<int>("length");
        const QString listing = QStringLiteral("   1  v_min\n   2  end\n");
        QTest::newRow("first line") << listing << 0 << 0 << 11;
        QTest::newRow("second line") << listing << 1 << 12 << 9;
        QTest::newRow("past the last line") << listing << 2 << -1 << 0;
        QTest::newRow("far beyond") << listing << 65535 << -1 << 0;
        QTest::newRow("last line without break") << QStringLiteral("a\nbc") << 1 << 2 << 2;
        QTest::newRow("empty line inside") << QStringLiteral("a\n\nb") << 1 << 2 << 0;
        QTest::newRow("empty listing") << QString() << 0 << -1 << 0;
    }
    void listingLineSpan_staysWithinTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(int, start);
        QFETCH(int, length);
        const auto span = listingLineSpan(text, line);
        if (start < 0) {
            QVERIFY(!span);
        } else {
            QVERIFY(span);
            QCOMPARE(span->start, start);
            QCOMPARE(span->length, length);
            // Whatever the line number, a returned span never runs past the end of the text.
            QVERIFY(span->start + span->length <= text.size());
        }
    }

    void usbText_usesOnlyTheBytesTheFrameCarries_data()
    {
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<QByteArray>("text");
        // The payload is a lead byte, a length byte and then the text. A length of 40 is clipped
        // to the 3 bytes carried, a length of 1 takes only 'A', and without a length byte the text
        // is empty.
        QTest::newRow("exact") << Bytes{4, 5, 'H', 'e', 'l', 'l', 'o'} << QByteArray("Hello");
        QTest::newRow("length too large") << Bytes{4, 40, 'A', 'B', 'C'} << QByteArray("ABC");
        QTest::newRow("no length byte") << Bytes{4} << QByteArray();
        QTest::newRow("empty payload") << Bytes{} << QByteArray();
        QTest::newRow("length smaller") << Bytes{4, 1, 'A', 'B'} << QByteArray("A");
    }
    void usbText_usesOnlyTheBytesTheFrameCarries()
    {
        QFETCH(Bytes, payload);
        QFETCH(QByteArray, text);
        Rig rig;
        rig.connect();
        QList<QByteArray> got;
        rig.link.setHandler(MsgUsbText, [&](const ReceivedFrame &f) {
            const auto bytes = usbTextBytes(f);
            got << QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        });
        rig.receive(MsgUsbText, 0, payload);
        QCOMPARE(got, QList<QByteArray>{text});
    }

    void handlers_areCalledForTheirCodes_programLineToo()
    {
        Rig rig;
        rig.connect();
        int calls = 0;
        rig.link.setHandler(MsgWriteRecord, [&](const ReceivedFrame &f) {
            ++calls;
            QCOMPARE(int(f.p(0)), 4);
            // A reply handler sends the next frame from inside the poll.
            rig.link.SendFrame(MsgTransferEnd, {4});
        });
        QList<int> lines;
        rig.link.setHandler(MsgProgramLine, [&](const ReceivedFrame &f) { lines << f.p(1) * 256 + f.p(2); });
        rig.receive(MsgProgramLine, 1, {4, 0x01, 0x02});
        rig.receive(MsgWriteRecord, 0, {4});
        // The mode acknowledgement comes after the send made inside the handler.
        rig.receive(MsgSetMode, 0, {1});
        QCOMPARE(calls, 1);
        QCOMPARE(lines, QList<int>{258});
        // The handler's send went out, so sending from inside the poll works.
        QCOMPARE(rig.driver.writes().back(), frameBytes(MsgTransferEnd, {4}));
        QVERIFY(rig.link.timeoutTimer().isEnabled() == false);   // the mode ack came after it
    }

    void handlerClosingTheLink_stopsThePoll()
    {
        Rig rig;
        rig.connect();
        // A handler that closes the link ends the poll at once: the second frame, fed in the same
        // batch, is never dispatched.
        rig.link.setHandler(MsgFirmwareDone, [&](const ReceivedFrame &) { rig.link.Close(); });
        int later = 0;
        rig.link.setHandler(MsgMotorState, [&](const ReceivedFrame &) { ++later; });
        Bytes stream = frameBytes(MsgFirmwareDone, {4});
        const Bytes next = frameBytes(MsgMotorState, {4});
        stream.insert(stream.end(), next.begin(), next.end());
        rig.driver.feed(stream);
        rig.timers.advance(1);
        QVERIFY(!rig.link.connected());
        QCOMPARE(later, 0);
        // FT_Read was called once per byte of the first frame only, so reading stops as soon as
        // the link closes.
        QCOMPARE(rig.driver.callCount("FT_Read"), int(stream.size() - next.size()));
        QCOMPARE(rig.host.statuses, QStringList{Ended});
    }

    void handlerReopeningTheLink_stopsTheOldPoll()
    {
        Rig rig;
        rig.connect();
        rig.link.setHandler(MsgFirmwareFailed, [&](const ReceivedFrame &) {
            rig.link.Close();
            // Closing and reopening inside a handler leaves the link connected, but the old poll
            // must stop.
            rig.link.Open();
        });
        Bytes stream = frameBytes(MsgFirmwareFailed, {4});
        const Bytes rest{1, 2, 3};
        stream.insert(stream.end(), rest.begin(), rest.end());
        rig.driver.feed(stream);
        rig.timers.advance(1);
        QVERIFY(rig.link.connected());
        // The three bytes after the frame are not read by the old poll.
        QCOMPARE(rig.driver.callCount("FT_Read"), int(stream.size() - rest.size()));
    }

    // --- sending, time-out, resending ---------------------------------

    void sendFrame_writesTheFrameAndArmsTheTimeout()
    {
        Rig rig;
        rig.connect();
        // The written bytes are the same ones the codec test expects. lastFrameLength is their
        // count of 10, the retry counter starts at 0 and the timeout is armed at 700 ms.
        rig.link.SendFrame(MsgProgramStart, {4});
        QCOMPARE(rig.driver.writes().size(), std::size_t(1));
        QCOMPARE(rig.driver.writes().front(), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0C, 0x00, 0x04, 0x03, 0x10}));
        QCOMPARE(rig.link.lastFrameLength(), 10u);
        QCOMPARE(int(rig.link.retryCounter()), 0);
        QVERIFY(rig.link.timeoutTimer().isEnabled());
        QCOMPARE(rig.link.timeoutTimer().interval(), 700);
    }

    void sendFrame_whileDisconnected_doesNothing()
    {
        Rig rig;
        // Sending while disconnected calls nothing, arms nothing and reports nothing.
        rig.link.SendFrame(MsgProgramStart, {4});
        QVERIFY(rig.driver.calls().empty());
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
        QVERIFY(rig.host.statuses.isEmpty());
    }

    void replyWithinTimeout_noMessage()
    {
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgIoState, {4});
        // A reply at 650 ms, within the 700 ms period, stops the timeout: there is no resend and
        // no status.
        rig.timers.advance(650);
        rig.driver.feed(frameBytes(MsgIoState, Bytes(18, 0)));
        rig.timers.advance(1);
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
        rig.timers.advance(5000);
        QVERIFY(rig.host.statuses.isEmpty());
        QCOMPARE(rig.driver.writes().size(), std::size_t(1));
    }

    void noReply_resendsTwiceThenGivesUp()
    {
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgReadBegin, {4});
        // At 699 ms nothing happens. At 700 ms the first resend goes out, at 1400 ms the second,
        // and at 2100 ms the link gives up with Ended and NoAnswer and the listed window events.
        rig.timers.advance(699);
        QVERIFY(rig.host.statuses.isEmpty());
        rig.timers.advance(1);
        QCOMPARE(rig.host.statuses, QStringList{"Ponowne wysyłanie danych - 1"});
        rig.timers.advance(700);
        QCOMPARE(rig.host.statuses, (QStringList{"Ponowne wysyłanie danych - 1", "Ponowne wysyłanie danych - 2"}));
        rig.host.clear();
        rig.timers.advance(700);
        QCOMPARE(rig.host.statuses, (QStringList{Ended, NoAnswer}));
        QCOMPARE(rig.host.events, (QStringList{"stopViewTimers", "EnableWindows", "hide FPodgladSilniki",
                                               "hide FPodgladWejscia", "hide FLog"}));
        QVERIFY(!rig.link.connected());
        QVERIFY(!rig.link.timeoutTimer().isEnabled());
        QCOMPARE(rig.host.usbLamp, Stop);

        const Bytes f = frameBytes(MsgReadBegin, {4});
        // Three identical writes: the original frame and its two resends.
        QCOMPARE(rig.driver.writes(), (std::vector<Bytes>{f, f, f}));
        rig.timers.advance(10000);
        QCOMPARE(rig.host.statuses.size(), 2);
    }

    void replyAfterFirstResend_stopsTheSequence()
    {
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgDeviceInfo, {4});
        // One resend and then a reply: the sequence stops and the counter stays at 1 until the
        // next SendFrame resets it to 0.
        rig.timers.advance(700);
        rig.receive(MsgDeviceInfo, 0, {4, 2, 15});
        rig.timers.advance(5000);
        QCOMPARE(rig.host.statuses, QStringList{"Ponowne wysyłanie danych - 1"});
        QCOMPARE(int(rig.link.retryCounter()), 1);
        rig.link.SendFrame(MsgDeviceInfo, {4});
        QCOMPARE(int(rig.link.retryCounter()), 0);
        rig.timers.advance(700);
        QCOMPARE(rig.host.statuses.last(), QStringLiteral("Ponowne wysyłanie danych - 1"));
    }

    void badChecksumReply_doesNotCount()
    {
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgIoState, {4});
        Bytes bad = frameBytes(MsgIoState, Bytes(18, 1));
        // A reply with a bad check is ignored, so the timeout still fires at 700 ms.
        bad[10] ^= 1;
        rig.driver.feed(bad);
        rig.timers.advance(700);
        QCOMPARE(rig.host.statuses, QStringList{"Ponowne wysyłanie danych - 1"});
    }

    void secondSend_keepsTheRunningPeriod_andResendsTheLastFrame()
    {
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgSetOutput, {4, 1, 1});
        // A second send at 500 ms does not restart the timer: it was started once and ticks 200 ms
        // later. The resend then uses the latest frame.
        rig.timers.advance(500);
        rig.link.SendFrame(MsgSetOutput, {4, 2, 0});
        QCOMPARE(rig.timers.nextTick("TimeoutTimer"), qint64(rig.timers.now() + 200));
        QCOMPARE(rig.timers.starts("TimeoutTimer"), 1);
        rig.timers.advance(200);
        QCOMPARE(rig.host.statuses, QStringList{"Ponowne wysyłanie danych - 1"});
        QCOMPARE(rig.driver.writes().back(), frameBytes(MsgSetOutput, {4, 2, 0}));
    }

    void stopButton_connected_sendsStopAndShowsButtons()
    {
        Rig rig;
        rig.connect();
        // While connected, the stop button sends its frame and arms the timeout, and the buttons
        // are shown without any status line.
        rig.link.StopButtonClick();
        QCOMPARE(rig.driver.writes().front(), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0D, 0x00, 0x04, 0x03, 0x11}));
        QCOMPARE(rig.host.events, QStringList{"ShowControlButtons"});
        QVERIFY(rig.link.timeoutTimer().isEnabled());
        QVERIFY(rig.host.statuses.isEmpty());
    }

    void stopButton_disconnected_reportsAndShowsButtons()
    {
        Rig rig;
        // While disconnected, it reports NoLink and still shows the buttons, with no driver call.
        rig.link.StopButtonClick();
        QCOMPARE(rig.host.statuses, QStringList{NoLink});
        QCOMPARE(rig.host.events, QStringList{"ShowControlButtons"});
        QVERIFY(rig.driver.calls().empty());
    }

    void writeFailure_tearsDownLink_thenTimeoutGivesUp()
    {
        Rig rig;
        rig.connect();
        // A failed write closes the link at once with Ended, yet the timeout stays armed.
        rig.driver.setFailure(FakeD2xx::Failure::WriteFailure);
        rig.link.SendFrame(MsgProgramStart, {4});
        QVERIFY(!rig.link.connected());
        QCOMPARE(rig.host.statuses, QStringList{Ended});
        QCOMPARE(rig.driver.callCount("FT_Close"), 1);
        // Armed all the same: the link being down is reported on each tick.
        QVERIFY(rig.link.timeoutTimer().isEnabled());
        // Its ticks at 700 and 1400 ms each report NoLink, and the tick at 2100 ms gives NoAnswer.
        rig.timers.advance(2100);
        QCOMPARE(rig.host.statuses, (QStringList{Ended, NoLink, NoLink, NoAnswer}));
    }

    void statusQueryThatKeepsFailing_doesNotHang()
    {
        Rig rig;
        rig.connect();
        rig.driver.setFailure(FakeD2xx::Failure::StatusFailure);
        rig.link.SendFrame(MsgProgramStart, {4});
        // The status query is tried StatusQueryAttempts times, then the send is abandoned without
        // FT_Write and the link ends.
        QCOMPARE(rig.driver.callCount("FT_GetStatus"), UsbLink::StatusQueryAttempts);
        QCOMPARE(rig.driver.callCount("FT_Write"), 0);
        QVERIFY(!rig.link.connected());
        QCOMPARE(rig.host.statuses, QStringList{Ended});
        QCOMPARE(rig.host.usbLamp, Stop);
    }

    void statusQueryFailingBriefly_stillSends()
    {
        Rig rig;
        rig.connect();
        // Three failures followed by success mean four queries and then one write, and the link
        // stays up.
        rig.driver.failNextStatusQueries(3);
        rig.link.SendFrame(MsgProgramStart, {4});
        QCOMPARE(rig.driver.callCount("FT_GetStatus"), 4);
        QCOMPARE(rig.driver.writes().size(), std::size_t(1));
        QVERIFY(rig.link.connected());
    }

    void disconnectWithReplyPending_timeoutReportsNoLink()
    {
        Rig rig;
        rig.connect();
        rig.link.SendFrame(MsgMotorState, {4});
        // After a disconnect the pending reply still times out with NoLink, NoLink and NoAnswer;
        // no resend is written because the link is down.
        rig.link.DisconnectButtonClick();
        rig.host.clear();
        rig.timers.advance(2100);
        QCOMPARE(rig.host.statuses, (QStringList{NoLink, NoLink, NoAnswer}));
        QCOMPARE(rig.driver.writes().size(), std::size_t(1));
    }

    void elapsedTimer_countsTenths()
    {
        Rig rig;
        rig.link.startElapsedCount();
        // 12300 ms counts as 123 tenths. Stopping the count freezes it, and starting again resets
        // it to 0.
        rig.timers.advance(12300);
        QCOMPARE(rig.link.elapsedTenths(), 123u);
        rig.link.stopElapsedCount();
        rig.timers.advance(1000);
        QCOMPARE(rig.link.elapsedTenths(), 123u);
        rig.link.startElapsedCount();
        QCOMPARE(rig.link.elapsedTenths(), 0u);
    }

    void setPolling_pausesReceivingWithoutDisconnecting()
    {
        Rig rig;
        rig.connect();
        rig.link.setPolling(false);
        // With polling off the link stays connected and the frame waits in the fake. Once polling
        // is back on, one tick reads it, and the link-ready acknowledgement gives Reopened.
        rig.driver.feed(frameBytes(MsgLinkReady, {}));
        rig.timers.advance(10);
        QVERIFY(rig.host.statuses.isEmpty());
        QVERIFY(rig.link.connected());
        rig.link.setPolling(true);
        rig.timers.advance(1);
        QCOMPARE(rig.host.statuses, QStringList{Reopened});
    }

    void qtTimers_enablingAnEnabledTimerKeepsItRunning()
    {
        // Uses the real Qt timer factory. Enabling an already enabled timer leaves it running, and
        // no tick fires because the event loop never runs here.
        auto timer = qtLinkTimers()(QStringLiteral("TimeoutTimer"), 700, Qt::CoarseTimer);
        int ticks = 0;
        timer->setHandler([&] { ++ticks; });
        timer->setEnabled(true);
        QVERIFY(timer->isEnabled());
        timer->setEnabled(true);
        QVERIFY(timer->isEnabled());
        timer->setEnabled(false);
        QVERIFY(!timer->isEnabled());
        QCOMPARE(timer->name(), QStringLiteral("TimeoutTimer"));
        QCOMPARE(ticks, 0);
    }
    // --- why the link ended ------------------------------------------------

    // The cause is set before the loss is told; a status query that keeps
    // failing counts as a failed write; a new connection starts without a
    // cause. (Every cause through the session: tst_devicesession.)
    void linkEnd_causeReadableWhenTheLossIsTold_clearedByANewConnection()
    {
        Rig rig;
        // Before any connection the recorded cause is None.
        QCOMPARE(rig.link.lastEnd(), LinkEnd::None);
        rig.connect();
        LinkEnd seenByHost = LinkEnd::None;
        // The host reads lastEnd inside linkEnded, which shows the cause is already set when the
        // loss is signalled.
        QObject::connect(&rig.device, &DeviceSession::linkEnded, [&] { seenByHost = rig.link.lastEnd(); });
        // Every allowed status query fails, so the send is dropped and the end counts as
        // WriteFailed.
        rig.driver.failNextStatusQueries(UsbLink::StatusQueryAttempts);
        rig.link.SendFrame(MsgMotorState, {payload::Lead});
        QVERIFY(!rig.link.connected());
        QCOMPARE(seenByHost, LinkEnd::WriteFailed);
        QCOMPARE(rig.link.lastEnd(), LinkEnd::WriteFailed);
        rig.connect();
        QCOMPARE(rig.link.lastEnd(), LinkEnd::None);
    }

    // The link words nothing itself: what the operator is to read leaves it
    // as LinkReport values, in the order the lines stand, with the retry
    // counter beside a resend; the lamps are its own. Without a device
    // session no status line appears, not even an acknowledgement's.
    void reports_leaveAsValuesInTheirOrder_noLineWithoutTheSession()
    {
        FakeD2xx driver;
        SteppedTimers timers;
        test::RecordingHost host;
        UsbLink link(host.shell, driver, timers.factory());
        QList<std::pair<LinkReport, int>> reports;
        // With the reporter set directly and no session, reports arrive as values with a number
        // beside them; for Resending the number is the retry count.
        link.setReporter([&](LinkReport what, int number) { reports.append({what, number}); });

        link.ConnectButtonClick();
        QCOMPARE(reports, (QList<std::pair<LinkReport, int>>{{LinkReport::Opened, 0}, {LinkReport::Trying, 0}}));
        QCOMPARE(host.usbLamp, Play);
        reports.clear();
        // An acknowledgement without a session produces no report at all.
        driver.feed(frameBytes(MsgSetVmax, {2, 0, 0, 0, 1}));
        timers.advance(1);
        QVERIFY(reports.isEmpty());

        link.SendFrame(MsgReadBegin, {4});
        timers.advance(3 * 700);
        QCOMPARE(reports, (QList<std::pair<LinkReport, int>>{{LinkReport::Resending, 1},
                                                             {LinkReport::Resending, 2},
                                                             {LinkReport::Closed, 0},
                                                             {LinkReport::NoAnswer, 0}}));
        QCOMPARE(host.usbLamp, Stop);
        // The USB lamp is still handled by the link itself, but no status line appears without the
        // session.
        QVERIFY(host.statuses.isEmpty());
    }

    // A device another program holds: the open fails at once and the link
    // says why as a value (the device session puts it into words).
    void connect_portBusy_endsWithItsCause()
    {
        Rig rig;
        // Busy ends with PortBusy, while a plain open failure in the second rig ends with
        // NotOpened; both give the same three lines and no write.
        rig.driver.setFailure(FakeD2xx::Failure::Busy);
        rig.link.ConnectButtonClick();
        QVERIFY(!rig.link.connected());
        QCOMPARE(rig.link.lastEnd(), LinkEnd::PortBusy);
        QCOMPARE(rig.host.statuses, QStringList({Opened, Ended, Trying}));
        QCOMPARE(rig.host.usbLamp, Stop);
        QCOMPARE(rig.driver.callCount("FT_Write"), 0);

        Rig other;
        other.driver.setFailure(FakeD2xx::Failure::OpenFailure);
        other.link.ConnectButtonClick();
        QCOMPARE(other.link.lastEnd(), LinkEnd::NotOpened);
        QCOMPARE(other.host.statuses, QStringList({Opened, Ended, Trying}));
    }
};

KV512_TEST_MAIN(UsbLinkTest)
#include "tst_usblink.moc"
