/*
 * Checks LinuxSerialD2xx, the Linux driver behind the d2xx interface, and UsbLink on top of it,
 * against real pseudo-terminals. Each PtyPeer is announced as a virtual device in a runtime folder
 * that init points XDG_RUNTIME_DIR at. Listing, opening by description, configuration and status
 * calls go straight to the driver. The link tests run UsbLink with a DeviceSession and a
 * RecordingHost, so what the link reports shows up as host statuses and lamps. Those tests drive
 * time with SteppedTimers and the event loop, where the pty descriptor wakes the poll.
 */
#include "TestMain.h"

#include "RecordingHost.h"
#include "link/LinuxSerialD2xx.h"
#include "PtyPeer.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"
#include "device/DeviceSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace kv512;
using namespace kv512::d2xx;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Creates any missing parent folders first; returns true only if the file opened and every byte
// was written.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

} // namespace

// The Linux backend against real pseudo-terminals announced as virtual
// devices in a private runtime folder.
class LinuxSerialTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;

    // Runs the event loop (where the port's descriptor wakes the poll) and
    // the stepped timers until `done` holds; the pty hands bytes over within
    // milliseconds.
    template<typename Done>
    static bool pollUntil(SteppedTimers &timers, Done done)
    {
        // At most 2000 rounds of one timer millisecond, one event pass and about 1 ms of sleep, so
        // a condition that never holds fails after roughly two seconds; the sleep is skipped once
        // done() is true.
        for (int i = 0; i < 2000 && !done(); ++i) {
            timers.advance(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!done())
                ::usleep(1000);
        }
        return done();
    }

private slots:
    void init()
    {
        QVERIFY(m_runtime.isValid());
        // Saved per test and restored in cleanup. m_runtime lives for the whole test object, so
        // the kv512 folder is removed to drop announcements left by an earlier test.
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        QDir(m_runtime.path() + "/kv512").removeRecursively();
    }
    void cleanup() { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    void virtualDevice_isListedBesideUsbPorts()
    {
        PtyPeer peer("Kalvitor KV512");
        QVERIFY(peer.isOpen());
        // The devices folder is derived from XDG_RUNTIME_DIR as /kv512/devices below it.
        QCOMPARE(QString::fromStdString(vdev::devicesFolder()), m_runtime.path() + "/kv512/devices");
        // A stale announcement and a malformed one are passed over.
        QVERIFY(writeFile(m_runtime.path() + "/kv512/devices/gone", "Kalvitor KV512\n/dev/pts/no-such-pty\n"));
        QVERIFY(writeFile(m_runtime.path() + "/kv512/devices/broken", "only a description"));

        LinuxSerialD2xx driver;
        DWORD count = 0;
        QCOMPARE(driver.FT_CreateDeviceInfoList(&count), FT_OK);
        int found = -1;
        // Exactly one listed entry may be virtual, and its description and path must be the
        // peer's; the stale and the malformed announcements must not appear among them.
        for (DWORD i = 0; i < count; ++i) {
            char serial[SerialNumberSize] = {};
            char description[DescriptionSize] = {};
            QCOMPARE(driver.FT_GetDeviceInfoDetail(i, nullptr, nullptr, nullptr, nullptr, serial, description, nullptr),
                     FT_OK);
            if (driver.devices()[i].isVirtual) {
                QCOMPARE(found, -1);
                found = int(i);
                QCOMPARE(QByteArray(description), QByteArray("Kalvitor KV512"));
                QCOMPARE(driver.devices()[i].path, peer.devicePath());
            }
        }
        QVERIFY(found >= 0);
        // An index equal to the count is one past the end and is refused.
        QCOMPARE(driver.FT_GetDeviceInfoDetail(count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                 FT_DEVICE_NOT_FOUND);
    }

    void usbPort_isNamedByItsUsbDevice()
    {
        QTemporaryDir root;
        const QString r = root.path();
        // A fake sysfs tree: ttyUSB0's device link leads into a USB device folder that carries
        // idVendor, product and serial, while ttyS0 has a class entry and a /dev node but no
        // device link.
        const QString usb = r + "/sys/devices/pci0000:00/usb1/1-2";
        QVERIFY(writeFile(usb + "/idVendor", "0403\n"));
        QVERIFY(writeFile(usb + "/product", "Kalvitor KV512\n"));
        QVERIFY(writeFile(usb + "/serial", "FT5XK2QA\n"));
        QVERIFY(QDir().mkpath(usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0"));
        QVERIFY(QDir().mkpath(r + "/sys/class/tty/ttyUSB0"));
        QVERIFY(QDir().mkpath(r + "/sys/class/tty/ttyS0"));
        QVERIFY(QFile::link(usb + "/1-2:1.0/ttyUSB0", r + "/sys/class/tty/ttyUSB0/device"));
        QVERIFY(writeFile(r + "/dev/ttyUSB0", ""));
        QVERIFY(writeFile(r + "/dev/ttyS0", ""));

        // The roots for /dev and /sys and a virtual-device folder that does not exist, so the scan
        // sees only this fake tree and no announcements.
        LinuxSerialD2xx driver({(r + "/dev").toStdString(), (r + "/sys").toStdString(),
                                (r + "/no-virtual").toStdString(), {}});
        const auto list = driver.scan();
        // Only ttyUSB0 is listed, named by its USB device's product and serial; ttyS0 is left out.
        QCOMPARE(list.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(list[0].path), r + "/dev/ttyUSB0");
        QCOMPARE(list[0].description, std::string("Kalvitor KV512"));
        QCOMPARE(list[0].serialNumber, std::string("FT5XK2QA"));
        QVERIFY(!list[0].isVirtual);
    }

    void openByDescription_acceptsTheIndexersBaudRate()
    {
        // A second peer with another description shows that opening by description picks the
        // matching device.
        PtyPeer other("Some Other Device");
        PtyPeer peer("Kalvitor KV512");
        LinuxSerialD2xx driver;
        FT_HANDLE h = nullptr;
        QCOMPARE(driver.FT_OpenEx("Kalvitor KV512", FT_OPEN_BY_DESCRIPTION, &h), FT_OK);
        QVERIFY(h);
        // 111111 is the rate used with the indexer; the driver must accept it and report the same
        // value back.
        QCOMPARE(driver.FT_SetBaudRate(h, 111111), FT_OK);
        QCOMPARE(driver.currentBaudRate(h), DWORD(111111));
        QCOMPARE(driver.FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
        QCOMPARE(driver.FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0), FT_OK);
        QCOMPARE(driver.FT_Purge(h, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
        // Filled with 99 so the check shows FT_GetStatus really wrote 0 to rx after the purge.
        DWORD rx = 99, tx = 99, ev = 99;
        QCOMPARE(driver.FT_GetStatus(h, &rx, &tx, &ev), FT_OK);
        QCOMPARE(rx, DWORD(0));
        QCOMPARE(driver.FT_Close(h), FT_OK);
        // Once closed, the handle is invalid for both a second close and a status query.
        QCOMPARE(driver.FT_Close(h), FT_INVALID_HANDLE);
        QCOMPARE(driver.FT_GetStatus(h, &rx, &tx, &ev), FT_INVALID_HANDLE);

        FT_HANDLE none = nullptr;
        // An unmatched description fails and leaves the handle null.
        QCOMPARE(driver.FT_OpenEx("Kalvitor KV999", FT_OPEN_BY_DESCRIPTION, &none), FT_DEVICE_NOT_FOUND);
        QVERIFY(!none);
    }

    void link_connectsExchangesAndNoticesTheHangUp()
    {
        PtyPeer peer("Kalvitor KV512");
        LinuxSerialD2xx driver;
        SteppedTimers timers;
        test::RecordingHost host;
        UsbLink link(host.shell, driver, timers.factory());
        DeviceSession device(link, host.shell);

        // Connecting opens the peer's pty; the two statuses come from the DeviceSession wording
        // the link's reports.
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        QCOMPARE(host.statuses,
                 (QStringList{"Połączenie zostało nawiązane poprwanie", "Próba nawiązania połączenia"}));
        // The port's descriptor drives the poll: no 1 ms timer runs.
        QVERIFY(link.pollWaitsOnDescriptor());
        QVERIFY(link.pollOn());
        QVERIFY(!link.usbTimer().isEnabled());

        // Station to indexer.
        link.SendFrame(MsgProgramStart, {4});
        // The station's frame reaches the peer unchanged; these are the bytes the codec test
        // expects for code 12 with payload 4.
        QCOMPARE(peer.read(10, 2000), (Bytes{0xFF, 0xFF, 0xFF, 0x00, 0x03, 0x0C, 0x00, 0x04, 0x03, 0x10}));

        // Indexer to station, a frame in two pieces.
        const Bytes reply = frame::encode(MsgSetVmax, 0, {2});
        // The reply is split after four bytes, so the receiver must put the frame together across
        // two reads.
        QVERIFY(peer.write(Bytes(reply.begin(), reply.begin() + 4)));
        QVERIFY(peer.write(Bytes(reply.begin() + 4, reply.end())));
        // Three statuses means the two from connecting plus the acknowledgement's line.
        QVERIFY(pollUntil(timers, [&] { return host.statuses.size() == 3; }));
        QCOMPARE(host.warning2, QStringLiteral("Prędkość maksymalna dla silnika 2 została ustawiona"));
        // The acknowledgement is the reply that stops the reply timeout.
        QVERIFY(!link.timeoutTimer().isEnabled());

        // The indexer goes away: the hang-up wakes the poll, which ends the link.
        peer.close();
        QVERIFY(pollUntil(timers, [&] { return !link.connected(); }));
        QVERIFY(!link.pollOn());
        QCOMPARE(host.warning2, QStringLiteral("Połączenie zostało zakończone"));
        QCOMPARE(host.usbLamp, QStringLiteral("ID_led_stop"));
        QVERIFY(host.events.contains(QStringLiteral("hide FLog")));

        // Gone from the list as well: connecting again finds nothing.
        host.clear();
        // The closed peer's device is no longer listed, so a new connect attempt fails.
        link.ConnectButtonClick();
        QVERIFY(!link.connected());
    }

    void arrivingBytes_wakeThePollWithoutWaitingForItsTick()
    {
        PtyPeer peer("Kalvitor KV512");
        LinuxSerialD2xx driver;
        SteppedTimers timers; // never advanced here: UsbTimer does not tick
        test::RecordingHost host;
        UsbLink link(host.shell, driver, timers.factory());
        DeviceSession device(link, host.shell);
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        host.clear();

        const Bytes reply = frame::encode(MsgSetVmin, 0, {3});
        QVERIFY(peer.write(reply));
        // With the stepped timers never advanced, only the descriptor waking the event loop can
        // bring the frame in; the 10 s limit only bounds the wait.
        QTRY_COMPARE_WITH_TIMEOUT(host.warning2, QStringLiteral("Prędkość minimalna dla silnika 3 została ustawiona"),
                                  10000);

        // Closed: bytes still arriving wake nothing.
        link.Close();
        // After Close, bytes written by the peer wake nothing, and the last status stays Ended.
        QVERIFY(peer.write(reply));
        QCoreApplication::processEvents();
        QCOMPARE(host.statuses.last(), QStringLiteral("Połączenie zostało zakończone"));
    }

    // Around the unframed firmware stream the poll is off: bytes arriving
    // meanwhile wake nothing and are read only once it is on again.
    void pollingOff_silencesTheDescriptorWake()
    {
        PtyPeer peer("Kalvitor KV512");
        LinuxSerialD2xx driver;
        SteppedTimers timers;
        test::RecordingHost host;
        UsbLink link(host.shell, driver, timers.factory());
        DeviceSession device(link, host.shell);
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        host.clear();

        // With polling off, about 50 ms of timer steps and event passes bring no status, and the 1
        // ms timer stays off as well.
        link.setPolling(false);
        QVERIFY(!link.pollOn());
        QVERIFY(peer.write(frame::encode(MsgSetVmin, 0, {3})));
        for (int i = 0; i < 50; ++i) {
            timers.advance(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ::usleep(1000);
        }
        QVERIFY(host.statuses.isEmpty());
        QVERIFY(!link.usbTimer().isEnabled());

        // Turning polling back on reads the frame that arrived meanwhile; the timer stays off
        // because the descriptor drives the poll.
        link.setPolling(true);
        QVERIFY(pollUntil(timers, [&] { return !host.statuses.isEmpty(); }));
        QCOMPARE(host.warning2, QStringLiteral("Prędkość minimalna dla silnika 3 została ustawiona"));
        QVERIFY(!link.usbTimer().isEnabled());
    }

    void writeAfterHangUp_tearsTheLinkDown()
    {
        PtyPeer peer("Kalvitor KV512");
        LinuxSerialD2xx driver;
        SteppedTimers timers;
        test::RecordingHost host;
        UsbLink link(host.shell, driver, timers.factory());
        DeviceSession device(link, host.shell);
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        // The peer is gone before the send: the failed write ends the link at once with Ended,
        // with no wait for a reply time-out.
        peer.close();
        link.SendFrame(MsgDeviceInfo, {4});
        QVERIFY(!link.connected());
        QCOMPARE(host.statuses.last(), QStringLiteral("Połączenie zostało zakończone"));
    }
};

KV512_TEST_MAIN(LinuxSerialTest)
#include "tst_linuxserial.moc"
