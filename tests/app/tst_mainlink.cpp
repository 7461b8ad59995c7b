/*
 * Tests the main window's USB link against a FakeD2xx driver: connect and disconnect, losing the
 * device during a poll, write failures, the running flag, the executed-line report, the emergency
 * stop, the reply time-out and acknowledgements. LinkStation encodes frames into the fake's input.
 * The UsbTimer poll reads them and dispatches them to handlers that change lamps, status lines,
 * control buttons and monitoring windows. Because that happens on a timer, the tests wait with
 * QTRY_ macros until the fake has no pending bytes or the expected state appears. init and cleanup
 * start and stop the station around every test.
 */
#include "TestMain.h"

#include "LinkedStation.h"
#include "app/Main.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "control/Log.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/Sterowanie.h"
#include "link/FakeD2xx.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"
#include "link/UsbLink.h"
#include "device/DeviceSession.h"
#include "transfer/Kompilacja.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

using namespace kv512;
using d2xx::FakeD2xx;

namespace {

// Adds frame feeding, a drain check and lamp reading to LinkedStation.
struct LinkStation : LinkedStation
{
    // A frame from the indexer; the poll (UsbTimer) picks it up.
    void receive(std::uint8_t code, std::uint8_t running, const std::vector<std::uint8_t> &payload = {4})
    {
        fake->feed(frame::encode(code, running, payload));
    }
    // True once the poll has read every byte fed so far.
    bool drained() const { return fake->pendingBytes() == 0; }

    // A lamp's state is the image name stored in its "picture" property, compared against Play and
    // Stop.
    QString lamp(QLabel *l) const { return l->property("picture").toString(); }
};

const QString Play = QStringLiteral("ID_led_play");
const QString Stop = QStringLiteral("ID_led_stop");

} // namespace

class MainLinkTest : public QObject
{
    Q_OBJECT

    LinkStation s;

    // isHidden is used rather than isVisible, so the result reflects the buttons' own state even
    // when the window is not shown.
    bool allControlButtonsVisible()
    {
        for (QPushButton *b : s.main().controlButtons())
            if (b->isHidden())
                return false;
        return true;
    }
    bool allControlButtonsHidden()
    {
        for (QPushButton *b : s.main().controlButtons())
            if (!b->isHidden())
                return false;
        return true;
    }
    // Shows the four windows so the teardown tests can check that they are hidden again.
    void showMonitoringWindows()
    {
        TFMain &m = s.main();
        for (QWidget *w : {static_cast<QWidget *>(m.FKompilacja.get()), static_cast<QWidget *>(m.FLog.get()),
                           static_cast<QWidget *>(m.FPodgladSilniki.get()), static_cast<QWidget *>(m.FPodgladWejscia.get())})
            w->show();
    }
    // Puts the station into the "program running" state through a frame.
    void runProgram()
    {
        // Running flag 1 lights the program lamp. The wait allows up to 10 s because the frame is
        // handled on a later poll tick.
        s.receive(MsgMotorState, 1);
        QTRY_VERIFY_WITH_TIMEOUT(s.main().programLampOn(), 10000);
    }

private slots:
    void init() { s.start(); }
    void cleanup() { s.stop(); }

    // ---- connect and disconnect ---------------------------------------------

    void connectButton_withIndexer_lightsLinkLamp()
    {
        TFMain &m = s.main();
        m.ConnectButton->click();

        QCOMPARE(m.Warning1->text(), QStringLiteral("Połączenie zostało nawiązane poprwanie"));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Próba nawiązania połączenia"));
        QCOMPARE(s.lamp(m.led_usb), Play);
        QCOMPARE(s.lamp(m.led_prog), Stop);
        QVERIFY(m.usbLampOn());
        QVERIFY(s.usb().connected());
        QVERIFY(s.usb().usbTimer().isEnabled());
        // The fake records the device description used to open the link and the baud rate it was
        // given.
        QCOMPARE(s.fake->openedDescription(), std::string("Kalvitor KV512"));
        QCOMPARE(s.fake->baudRate(), 111111u);
    }

    void connectButton_withoutIndexer_staysDown()
    {
        TFMain &m = s.main();
        // With no device the connect fails; only the attempt status is pushed and Warning1 keeps
        // its placeholder.
        s.fake->setFailure(FakeD2xx::Failure::NoDevice);
        m.ConnectButton->click();

        QCOMPARE(m.Warning1->text(), QStringLiteral("..."));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Próba nawiązania połączenia"));
        QCOMPARE(s.lamp(m.led_usb), Stop);
        QVERIFY(!s.usb().connected());
        QVERIFY(!s.usb().usbTimer().isEnabled());
    }

    void connectButton_whileConnected_doesNothing()
    {
        TFMain &m = s.main();
        s.connect();
        // The two pushed statuses show that the click pushes nothing, and no enumeration or open
        // call reaches the fake.
        m.shell.pushStatus(QStringLiteral("a"));
        m.shell.pushStatus(QStringLiteral("b"));
        m.ConnectButton->click();

        QCOMPARE(m.Warning1->text(), QStringLiteral("a"));
        QCOMPARE(m.Warning2->text(), QStringLiteral("b"));
        QCOMPARE(s.fake->callCount("FT_CreateDeviceInfoList"), 0);
        QCOMPARE(s.fake->callCount("FT_OpenEx"), 0);
    }

    void disconnectButton_whileConnected_putsBothLampsOut()
    {
        TFMain &m = s.main();
        s.connect();
        // Running a program first lights the program lamp, so the disconnect is seen putting both
        // lamps out.
        runProgram();
        QCOMPARE(s.lamp(m.led_prog), Play);

        m.DisconnectButton->click();

        QCOMPARE(m.Warning1->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(s.lamp(m.led_usb), Stop);
        QCOMPARE(s.lamp(m.led_prog), Stop);
        QVERIFY(!m.usbLampOn());
        QVERIFY(!s.usb().connected());
        QVERIFY(!s.usb().usbTimer().isEnabled());
        QVERIFY(!s.fake->isOpen());
        QCOMPARE(s.fake->callCount("FT_Close"), 1);
    }

    void disconnectButton_whileDisconnected_onlyReports()
    {
        TFMain &m = s.main();
        m.DisconnectButton->click();

        QCOMPARE(m.Warning1->text(), QStringLiteral("..."));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(s.lamp(m.led_usb), Stop);
        // With no link, disconnect makes no driver call at all.
        QVERIFY(s.fake->calls().empty());
    }

    void reconnect_afterDisconnect_opensAgain()
    {
        TFMain &m = s.main();
        s.connect();
        m.DisconnectButton->click();
        m.ConnectButton->click();

        QVERIFY(s.usb().connected());
        QCOMPARE(s.lamp(m.led_usb), Play);
        QCOMPARE(m.Warning1->text(), QStringLiteral("Połączenie zostało nawiązane poprwanie"));
        QVERIFY(s.fake->isOpen());
    }

    // ---- losing the device --------------------------------------------------

    void unplugDuringPoll_tearsDownAndHidesWindows()
    {
        TFMain &m = s.main();
        int lost = 0;
        // Connected before the link opens, so the count covers the single linkEnded emitted when
        // the device is lost.
        QObject::connect(&m.link->device(), &DeviceSession::linkEnded, [&lost] { ++lost; });
        s.connect();
        runProgram();
        QVERIFY(allControlButtonsHidden());
        showMonitoringWindows();

        // The next poll fails. Teardown then stops both timers, hides the monitoring windows,
        // shows the control buttons again and reattaches the popup.
        s.fake->setFailure(FakeD2xx::Failure::Unplugged);

        QTRY_VERIFY_WITH_TIMEOUT(!s.usb().connected(), 10000);
        QCOMPARE(m.Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(s.lamp(m.led_usb), Stop);
        QCOMPARE(s.lamp(m.led_prog), Stop);
        QVERIFY(m.FKompilacja->isHidden());
        QVERIFY(m.FLog->isHidden());
        QVERIFY(m.FPodgladSilniki->isHidden());
        QVERIFY(m.FPodgladWejscia->isHidden());
        QVERIFY(allControlButtonsVisible());
        QVERIFY(m.isPopupAttached());
        QVERIFY(!s.usb().usbTimer().isEnabled());
        QVERIFY(!s.usb().timeoutTimer().isEnabled());
        QCOMPARE(s.fake->callCount("FT_Close"), 1);
        QCOMPARE(lost, 1);
    }

    void writeFailure_tearsDownLink()
    {
        TFMain &m = s.main();
        s.connect();
        // The stop click writes a frame, and with WriteFailure that write ends the link. The check
        // accepts the end message on either status line.
        s.fake->setFailure(FakeD2xx::Failure::WriteFailure);

        m.StopButton->click();

        QVERIFY(!s.usb().connected());
        QCOMPARE(s.lamp(m.led_usb), Stop);
        QVERIFY(m.Warning1->text() == QStringLiteral("Połączenie zostało zakończone")
                || m.Warning2->text() == QStringLiteral("Połączenie zostało zakończone"));
    }

    // ---- the program's running flag -----------------------------------------

    void runningFlag_hidesControlButtonsUntilItDrops_data()
    {
        // Only flag 1 counts as running; both 0 and 2 must end the running state.
        QTest::addColumn<int>("stoppedFlag");
        QTest::newRow("flag 0") << 0;
        QTest::newRow("flag 2") << 2;
    }
    void runningFlag_hidesControlButtonsUntilItDrops()
    {
        QFETCH(int, stoppedFlag);
        TFMain &m = s.main();
        s.connect();
        m.FSterowanie->show();

        s.receive(MsgMotorState, 1);
        // Both conditions are waited for so the frame is known to be handled before the state is
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(s.drained() && m.programLampOn(), 10000);

        QCOMPARE(s.lamp(m.led_prog), Play);
        QCOMPARE(s.lamp(m.led_usb), Play);
        QVERIFY(allControlButtonsHidden());
        // Forty control buttons are hidden while running. The buttons listed below stay visible,
        // and the listing's context menu is blocked.
        QCOMPARE(m.controlButtons().size(), 40);
        QVERIFY(!m.isPopupAttached());
        QCOMPARE(m.ProgramView->contextMenuPolicy(), Qt::PreventContextMenu);
        QVERIFY(m.FSterowanie->isHidden());
        for (QPushButton *b : {m.StopButton, m.PlayProgramButton, m.StopProgramButton, m.ViewUsbButton,
                               m.WiewIoButton, m.ViweMotorButton, m.PrintButton, m.UpButton, m.DownButton,
                               m.CommandClearPos, m.MinimalizeButton, m.CloseButton})
            QVERIFY2(!b->isHidden(), qPrintable(b->objectName()));

        // A second running frame changes nothing.
        m.FSterowanie->show();
        s.receive(MsgMotorState, 1);
        QTRY_VERIFY_WITH_TIMEOUT(s.drained(), 10000);
        QVERIFY(!m.FSterowanie->isHidden());
        QVERIFY(allControlButtonsHidden());

        // Dropping the flag restores the buttons, reattaches the popup and returns the listing to
        // its custom context menu.
        s.receive(MsgMotorState, std::uint8_t(stoppedFlag));
        QTRY_VERIFY_WITH_TIMEOUT(!m.programLampOn(), 10000);
        QCOMPARE(s.lamp(m.led_prog), Stop);
        QVERIFY(allControlButtonsVisible());
        QVERIFY(m.isPopupAttached());
        QCOMPARE(m.ProgramView->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    // ---- the executed line ----------------------------------------------------

    void programLine_selectsThatLineOfTheListing_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("selects");
        QTest::newRow("first") << 0 << true;
        QTest::newRow("middle") << 2 << true;
        QTest::newRow("last") << 4 << true;
        QTest::newRow("beyond the listing") << 5 << false;
        QTest::newRow("far beyond, high byte") << 0x0102 << false;
    }
    void programLine_selectsThatLineOfTheListing()
    {
        QFETCH(int, line);
        QFETCH(bool, selects);
        TFMain &m = s.main();
        // Four wait commands and one end command give a five-line listing.
        for (int i = 0; i < 4; ++i) {
            const int at = m.buffer.appendRecord(CmdWaitMs, 4);
            m.buffer.writeValueA(at, 100 * (i + 1));
            m.buffer.commitAppend();
        }
        const int at = m.buffer.appendRecord(CmdEnd, 4);
        Q_UNUSED(at);
        m.buffer.commitAppend();
        m.PrintProgram();
        const QStringList lines = m.ProgramView->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 5);
        s.connect();

        // A stale selection from an earlier report must not survive a line
        // the listing does not have.
        s.receive(MsgProgramLine, 1, {4, 0, 1});
        QTRY_VERIFY_WITH_TIMEOUT(m.ProgramView->textCursor().selectedText() == lines[1], 10000);
        // Clearing focus lets the later focus check prove that the report moves focus to the
        // listing.
        m.ProgramView->clearFocus();

        // The line number travels as a high byte followed by a low byte.
        s.receive(MsgProgramLine, 1, {4, std::uint8_t(line >> 8), std::uint8_t(line & 0xFF)});
        // A tick reads every waiting byte and dispatches the frame before it
        // returns: once the bytes are gone, the frame has been handled.
        QTRY_VERIFY_WITH_TIMEOUT(s.drained(), 10000);

        const QTextCursor cursor = m.ProgramView->textCursor();
        if (selects) {
            QCOMPARE(cursor.selectedText(), lines[line]);
            QCOMPARE(cursor.selectionStart(), m.ProgramView->document()->findBlockByNumber(line).position());
            QCOMPARE(m.focusWidget(), static_cast<QWidget *>(m.ProgramView));
        } else {
            QVERIFY(!cursor.hasSelection());
            // When nothing is selected, the cursor must still lie within the document.
            QVERIFY(cursor.position() <= m.ProgramView->document()->characterCount());
        }
    }

    // ---- emergency stop -------------------------------------------------------

    void stopButton_connected_sendsStopFrameAndShowsButtons()
    {
        TFMain &m = s.main();
        s.connect();
        runProgram();
        QVERIFY(allControlButtonsHidden());
        // Clearing recorded writes leaves only the stop frame to be checked.
        s.fake->clearWrites();

        m.StopButton->click();

        const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0D, 0x00, 0x04, 0x03, 0x11};
        QCOMPARE(s.fake->writes().size(), std::size_t(1));
        QCOMPARE(s.fake->writes().front(), expected);
        QVERIFY(allControlButtonsVisible());
        QVERIFY(m.isPopupAttached());
        // The stop frame starts the reply time-out.
        QVERIFY(s.usb().timeoutTimer().isEnabled());
    }

    void stopButton_disconnected_reportsAndShowsButtons()
    {
        TFMain &m = s.main();
        // Hiding the buttons first shows that Stop restores them even without a link.
        m.shell.hideControlButtons();

        m.StopButton->click();

        QCOMPARE(m.Warning2->text(), QStringLiteral("Brak połączenia z urządzeniem"));
        QVERIFY(allControlButtonsVisible());
        QVERIFY(s.fake->writes().empty());
    }

    // ---- reply time-out -------------------------------------------------------

    void replyTimeout_givesUpAndEnablesWindows()
    {
        TFMain &m = s.main();
        s.connect();
        // Locking the windows for a transfer lets the test check that the time-out unlocks every
        // window in lockedWindows.
        m.shell.disableWindows(ShellModel::LockHolder::Transfer);
        m.FKompilacja->show();
        QVERIFY(!m.isEnabled());

        // No reply is ever fed, so the time-out fires, the request is resent, and the link is
        // finally given up. The 20 s wait covers all the tries.
        s.usb().SendFrame(MsgDeviceInfo, {4});

        QTRY_COMPARE_WITH_TIMEOUT(m.Warning2->text(), QStringLiteral("Urządzenie nie odpowiada"), 20000);
        QCOMPARE(m.Warning1->text(), QStringLiteral("Połączenie zostało zakończone"));
        QVERIFY(!s.usb().connected());
        QCOMPARE(s.lamp(m.led_usb), Stop);
        for (QWidget *w : m.lockedWindows())
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(m.FLog->isHidden());
        QVERIFY(m.FPodgladSilniki->isHidden());
        QVERIFY(m.FPodgladWejscia->isHidden());
        QVERIFY(!s.usb().timeoutTimer().isEnabled());
        // The same frame, written three times in all.
        const std::vector<std::uint8_t> request = frame::encode(MsgDeviceInfo, 0, {4});
        QCOMPARE(s.fake->writes().size(), std::size_t(3));
        for (const auto &w : s.fake->writes())
            QCOMPARE(w, request);
    }

    void replyBeforeTimeout_stopsTheTimeout()
    {
        TFMain &m = s.main();
        s.connect();
        QStringList infos;
        // A temporary handler records payload bytes 1 and 2. The reply {4, 2, 15} therefore gives
        // "2.15".
        s.usb().setHandler(MsgDeviceInfo, [&infos](const ReceivedFrame &f) {
            infos << QStringLiteral("%1.%2").arg(f.p(1)).arg(f.p(2));
        });

        s.usb().SendFrame(MsgDeviceInfo, {4});
        QVERIFY(s.usb().timeoutTimer().isEnabled());
        s.receive(MsgDeviceInfo, 0, {4, 2, 15});

        QTRY_COMPARE_WITH_TIMEOUT(infos, QStringList{QStringLiteral("2.15")}, 10000);
        // The reply stops the time-out and pushes no status, so Warning2 still shows the connect
        // attempt.
        QVERIFY(!s.usb().timeoutTimer().isEnabled());
        QVERIFY(s.usb().connected());
        QCOMPARE(m.Warning2->text(), QStringLiteral("Próba nawiązania połączenia"));
        // Resetting the handler keeps it from outliving the captured infos list.
        s.usb().setHandler(MsgDeviceInfo, {});
    }

    // ---- acknowledgements reach the status lines -----------------------------

    void acknowledgement_showsMotorInStatusLine()
    {
        TFMain &m = s.main();
        s.connect();
        // The first payload byte, 2, is the motor named in the acknowledgement's status text.
        s.receive(MsgSetVmax, 0, {2, 0, 0, 0, 100});
        QTRY_COMPARE_WITH_TIMEOUT(m.Warning2->text(), QStringLiteral("Prędkość maksymalna dla silnika 2 została ustawiona"),
                                  10000);
    }

    // ---- exit -----------------------------------------------------------------

    void closeButton_confirmed_closesTheLink()
    {
        TFMain &m = s.main();
        s.connect();
        // The program is empty, and a single yes is queued for the close.
        s.dialogs.yesNoAnswers = {true};

        m.CloseButton->click();

        QVERIFY(!s.usb().connected());
        QVERIFY(!s.fake->isOpen());
        QCOMPARE(s.lamp(m.led_usb), Stop);
    }
};

KV512_TEST_MAIN(MainLinkTest)
#include "tst_mainlink.moc"
