// The USB log line of a code-14 text, the log's line limit, the about
// window's texts and requests, and the reset request.
#include "TestMain.h"

#include "RecordingHost.h"
#include "common/Clock.h"
#include "common/ShellModel.h"
#include "control/DeviceMessages.h"
#include "device/DeviceSession.h"
#include "link/FakeD2xx.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"
#include "protocol/FrameCodec.h"
#include "protocol/MessageCodes.h"

#include <QSignalSpy>

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The wall time is fixed and no time ever elapses, so log lines carry a predictable time stamp.
class FixedClock : public Clock
{
public:
    // Only its time of day, 12:03:07, appears in the log lines below.
    QDateTime wall{QDate(2026, 3, 5), QTime(12, 3, 7)};
    qint64 elapsedMs() const override { return 0; }
    QDateTime now() const override { return wall; }
    void sleepMs(int) override {}
};

// The status text expected when an action needs the link and the link is down.
const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");

// The station's side of the log and the about window on the fake driver.
struct Rig
{
    d2xx::FakeD2xx driver;
    SteppedTimers timers;
    test::RecordingHost host;
    ShellModel &shell = host.shell;
    // The link runs on the fake driver and stepped timers, so a poll happens only when the timers
    // are advanced.
    UsbLink link{shell, driver, timers.factory()};
    DeviceSession device{link, shell};
    FixedClock clock;
    UsbLogModel log;
    AboutModel about;
    // Declared last because members are built in declaration order, and DeviceMessages takes
    // references to the members above.
    DeviceMessages messages{device, shell, clock, log, about};

    void connect()
    {
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        // Writes from the connection are cleared, so tests see only what follows.
        driver.clearWrites();
    }
    void receive(std::uint8_t code, const Bytes &payload)
    {
        driver.feed(frame::encode(code, 0, payload));
        // One millisecond lets the link's next poll take in the fed frame.
        timers.advance(1);
    }
};

} // namespace

class DeviceMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void usbTextLine_keepsPrintableBytesOnly_data()
    {
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<QString>("line");
        const QString time = QStringLiteral("12:03:07");
        // Nine spaces separate the time from the quoted text.
        const QString gap(9, QLatin1Char(' '));
        // After the first byte comes a length byte, then the text: 5 is the length of "Hello".
        QTest::newRow("Hello") << Bytes{4, 5, 'H', 'e', 'l', 'l', 'o'} << time + gap + "\"Hello\"";
        // 0x0A is below 32 and is dropped, so "A" and "B" join.
        QTest::newRow("line feed dropped") << Bytes{4, 3, 0x41, 0x0A, 0x42} << time + gap + "\"AB\"";
        QTest::newRow("nothing printable") << Bytes{4, 3, 0x00, 0x7F, 0xFF} << time + gap + "\"\"";
        // Printable means 32 to 126 inclusive: the space and '~' stay, 31 and 127 go.
        QTest::newRow("edges 32 and 126 kept, 31 and 127 not")
            << Bytes{4, 4, 31, 32, 126, 127} << time + gap + "\" ~\"";
        // A quotation mark in the text is not escaped, so the line shows three of them.
        QTest::newRow("quotation mark inside") << Bytes{4, 3, 'a', '"', 'b'} << time + gap + "\"a\"b\"";
        // A length byte larger than the frame: only the bytes the frame carries.
        QTest::newRow("length beyond the frame") << Bytes{4, 40, 'O', 'K'} << time + gap + "\"OK\"";
        // A payload that ends after its first byte still gives a line, with empty quotes.
        QTest::newRow("no text at all") << Bytes{4} << time + gap + "\"\"";
    }
    void usbTextLine_keepsPrintableBytesOnly()
    {
        QFETCH(Bytes, payload);
        QFETCH(QString, line);
        Rig r;
        r.connect();
        // The spy checks that one code-14 frame appends exactly one line.
        QSignalSpy appended(&r.log, &UsbLogModel::lineAppended);
        r.receive(MsgUsbText, payload);
        QCOMPARE(appended.count(), 1);
        QCOMPARE(r.log.lines(), QStringList{line});
    }

    void usbLog_keepsTheNewestTenThousandLines()
    {
        UsbLogModel log;
        // MaxLines + 5 appends drop the five oldest, "0" to "4", so the first kept is "5" and the
        // last is MaxLines + 4.
        for (int i = 0; i < UsbLogModel::MaxLines + 5; ++i)
            log.append(QString::number(i));
        QCOMPARE(log.lines().size(), UsbLogModel::MaxLines);
        QCOMPARE(log.lines().first(), QStringLiteral("5"));
        QCOMPARE(log.lines().last(), QString::number(UsbLogModel::MaxLines + 4));
        // Attached only now, so the spy counts the clear alone.
        QSignalSpy cleared(&log, &UsbLogModel::cleared);
        log.clear();
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(cleared.count(), 1);
    }

    void deviceInfo_showsMajorDotMinor_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.15") << 2 << 15 << "2.15";
        QTest::newRow("0.7") << 0 << 7 << "0.7";
        // 255 is the largest byte value; both parts print as plain decimals.
        QTest::newRow("255.0") << 255 << 0 << "255.0";
    }
    void deviceInfo_showsMajorDotMinor()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        Rig r;
        r.connect();
        // The bytes after the first are major, then minor.
        r.receive(MsgDeviceInfo, {4, std::uint8_t(major), std::uint8_t(minor)});
        QCOMPARE(r.about.infoUc(), text);
        // The station's own version text does not depend on the reply.
        QCOMPARE(r.about.infoPc(), QStringLiteral("1.1"));
    }

    void infoButton_resetsBeforeEachRequest()
    {
        Rig r;
        r.connect();
        QStringList seenAtRequest;
        // beforeWrite runs before each driver write, so it captures the firmware text at the
        // moment each request goes out.
        r.driver.beforeWrite = [&](const Bytes &) { seenAtRequest << r.about.infoUc(); };
        r.messages.InfoButtonClick();
        r.receive(MsgDeviceInfo, {4, 2, 15});
        QCOMPARE(r.about.infoUc(), QStringLiteral("2.15"));
        r.messages.InfoButtonClick();
        // Both requests left after the text was reset to the placeholder, although the first reply
        // had set "2.15".
        QCOMPARE(seenAtRequest, (QStringList{"* * * * *", "* * * * *"}));
        QCOMPARE(r.about.infoUc(), QStringLiteral("* * * * *"));
        // Both clicks send the same request frame.
        const Bytes request = frame::encode(MsgDeviceInfo, 0, {4});
        QCOMPARE(r.driver.writes(), (std::vector<Bytes>{request, request}));
    }

    void infoButton_linkDown_resetsAndAsksNothing()
    {
        Rig r;
        // A known version is set first, so the reset is visible.
        r.about.setFirmware(1, 2);
        r.messages.InfoButtonClick();
        QCOMPARE(r.about.infoUc(), QStringLiteral("* * * * *"));
        QCOMPARE(r.driver.callCount("FT_Write"), 0);
        QVERIFY(r.host.statuses.isEmpty()); // no refusal: the window opens all the same
    }

    void resetAndLogButtons_needTheLink()
    {
        Rig r;
        // With the link down the log button returns false and puts the no-link text on the second
        // line.
        QVERIFY(!r.messages.ViewUsbButtonClick());
        QCOMPARE(r.shell.status2(), NoLink);
        // A reset with no link puts the no-link text on both lines and writes nothing.
        r.messages.ResetButtonClick();
        QCOMPARE(r.shell.status1(), NoLink);
        QCOMPARE(r.shell.status2(), NoLink);
        QCOMPARE(r.driver.callCount("FT_Write"), 0);

        r.connect();
        QVERIFY(r.messages.ViewUsbButtonClick());
        r.messages.ResetButtonClick();
        // Once connected, the reset's one frame is all that is written; the log button adds
        // nothing.
        QCOMPARE(r.driver.writtenBytes(), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x16, 0x00, 0x04, 0x03, 0x1A}));
        // The reset then waits for its answer with the time-out running.
        QVERIFY(r.link.timeoutTimer().isEnabled());
    }

    void resetReply_thenReady_showsTheLinkReadyMessage()
    {
        Rig r;
        r.connect();
        r.messages.ResetButtonClick();
        r.receive(MsgDeviceReset, {4});
        // The reset's reply stops the time-out.
        QVERIFY(!r.link.timeoutTimer().isEnabled());
        r.receive(MsgLinkReady, {4});
        // The link-ready frame that follows the reset sets the link-ready text in warning2.
        QCOMPARE(r.host.warning2, QStringLiteral("Połączenie zostało nawiązane poprawnie"));
    }
};

KV512_TEST_MAIN(DeviceMessagesTest)
#include "tst_devicemessages.moc"
