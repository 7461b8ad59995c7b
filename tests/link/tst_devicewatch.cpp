/*
 * Checks DeviceWatch. Once armed with a serial number, the watch waits for kernel notices of new
 * files in its folders, reads a device list and emits deviceReturned with the single matching
 * entry. Each test points the watch at folders inside a temporary directory. It also gives the
 * watch a lister lambda that returns m_listed and counts its calls, so a test can change what is
 * "plugged in" between events. looks() counts list reads and wakes() counts folder wake-ups.
 * Arming makes one look at once, and a hit from that look is reported from the event loop. The
 * last test swaps in the real announcement folder and driver list under a private XDG_RUNTIME_DIR.
 */
#include "TestMain.h"

#include "ListedDevices.h"
#include "link/DeviceWatch.h"
#include "vdev/Pty.h"
#include "vdev/VirtualDevice.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kv512;
using d2xx::SerialDeviceInfo;
using test::listedDevice;

namespace {


// Creating the file is the folder event the watch reacts to; returns false if the file cannot be
// created.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

// The reconnect watch: woken by the kernel alone, reporting the one device
// it waits for under whatever port it comes back.
class DeviceWatchTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::vector<SerialDeviceInfo> m_listed;   // what the lister reports
    // How many times the lister ran; compared against looks to show the watch reads the list only
    // when woken.
    int m_listings = 0;

    // All three folders sit inside the temporary directory, so the watch never sees the real
    // device tree; init creates announcements and dev but not the by-id folder below dev.
    DeviceWatch::Folders folders() const
    {
        DeviceWatch::Folders f;
        f.announcements = (m_dir.path() + "/announcements").toStdString();
        f.dev = (m_dir.path() + "/dev").toStdString();
        f.byId = (m_dir.path() + "/dev/serial/by-id").toStdString();
        return f;
    }
    DeviceWatch::Lister lister()
    {
        // Captures this, so the watch must not outlive the test object; each call returns m_listed
        // as it stands at that moment.
        return [this] {
            ++m_listings;
            return m_listed;
        };
    }

private slots:
    void init()
    {
        // Emptied and rebuilt before every test and data row, so a file touched by an earlier row
        // cannot wake a later watch.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path() + "/announcements"));
        QVERIFY(QDir().mkpath(m_dir.path() + "/dev"));
        m_listed.clear();
        m_listings = 0;
    }

    // Which created names count as a possible return: USB serial and ACM nodes and finished
    // announcements lead to a look, while other device nodes and a dot-prefixed temporary
    // announcement wake the watch but are passed over.
    void returnsUnderAnotherPort_onlyTheDeviceWaitedFor_data()
    {
        QTest::addColumn<QString>("event");      // the file made, below the test folder
        QTest::addColumn<bool>("looked");        // the device list was read
        QTest::newRow("a USB serial node") << "dev/ttyUSB4" << true;
        QTest::newRow("an ACM node") << "dev/ttyACM0" << true;
        QTest::newRow("an announcement") << "announcements/kv512-sim-77-5" << true;
        QTest::newRow("another device node") << "dev/loop9" << false;
        QTest::newRow("an announcement still being written") << "announcements/.kv512-sim-77-5.tmp" << false;
    }

    void returnsUnderAnotherPort_onlyTheDeviceWaitedFor()
    {
        QFETCH(QString, event);
        QFETCH(bool, looked);
        // A new watch per row, so its counters start at zero and the arm-time look makes looks()
        // equal 1.
        DeviceWatch watch(lister(), folders());
        QSignalSpy returned(&watch, &DeviceWatch::deviceReturned);
        QVERIFY(watch.arm("KVS1"));
        // The look made when armed: nothing there yet.
        QTRY_COMPARE(watch.looks(), 1);
        QCOMPARE(returned.count(), 0);

        // Another indexer and the one waited for, now on another port.
        m_listed = {listedDevice("KVS2", "/dev/pts/1"), listedDevice("KVS1", "/dev/pts/9")};
        QVERIFY(touch(m_dir.path() + "/" + event));
        // Waits for the kernel notice to reach the watch; every row wakes it, including the ones
        // that must not look.
        QTRY_VERIFY(watch.wakes() >= 1);
        // One more event pass before the counts are read, so a look that follows the wake has had
        // its turn.
        QCoreApplication::processEvents();
        // Example: for "dev/loop9" the watch wakes but looks stays at 1 and nothing is emitted;
        // for "dev/ttyUSB4" looks becomes 2 and one signal fires.
        QCOMPARE(watch.looks(), looked ? 2 : 1);
        QCOMPARE(returned.count(), looked ? 1 : 0);
        // KVS2 is listed first, but only the KVS1 entry matches, and it is reported under its new
        // path.
        if (looked)
            QCOMPARE(returned.at(0).at(0).value<SerialDeviceInfo>().path, std::string("/dev/pts/9"));
    }

    void atRest_nothingWakes_disarmedNothingIsHeld()
    {
        DeviceWatch watch(lister(), folders());
        QSignalSpy returned(&watch, &DeviceWatch::deviceReturned);
        QVERIFY(watch.arm("KVS1"));
        QTRY_COMPARE(watch.looks(), 1);
        // No timer: with nothing happening in the folders, no wake at all.
        QTest::qWait(300);
        // m_listings equal to 1 shows the list was read exactly once, by the arm-time look.
        QCOMPARE(watch.wakes(), 0);
        QCOMPARE(m_listings, 1);

        // After disarm, a matching device listed and a node created within 50 ms cause no wake and
        // no report.
        watch.disarm();
        QVERIFY(!watch.armed());
        m_listed = {listedDevice("KVS1", "/dev/pts/9")};
        QVERIFY(touch(m_dir.path() + "/dev/ttyUSB0"));
        QTest::qWait(50);
        QCOMPARE(watch.wakes(), 0);
        QCOMPARE(returned.count(), 0);
    }

    void alreadyBackWhenArmed_isReported_fromTheEventLoop()
    {
        // Already listed before arm(), so the first look finds it, yet the emission is deferred to
        // the event loop.
        m_listed = {listedDevice("KVS1", "/dev/pts/4")};
        DeviceWatch watch(lister(), folders());
        QSignalSpy returned(&watch, &DeviceWatch::deviceReturned);
        QVERIFY(watch.arm("KVS1"));
        QCOMPARE(returned.count(), 0);   // not from inside arm()
        QTRY_COMPARE(returned.count(), 1);
    }

    // A matching serial under another description is not reported, and two listed devices with the
    // same serial are not reported either. The look still happens (looks reaches 2).
    void aSerialNumberTwoCarry_orAnotherDescription_isNotReported()
    {
        SerialDeviceInfo other = listedDevice("KVS1", "/dev/ttyUSB1");
        other.description = "FT232R USB UART";
        m_listed = {other};
        DeviceWatch watch(lister(), folders());
        QSignalSpy returned(&watch, &DeviceWatch::deviceReturned);
        QVERIFY(watch.arm("KVS1"));
        QTRY_COMPARE(watch.looks(), 1);
        m_listed = {listedDevice("KVS1", "/dev/pts/1"), listedDevice("KVS1", "/dev/pts/2")};
        QVERIFY(touch(m_dir.path() + "/dev/ttyUSB2"));
        QTRY_COMPARE(watch.looks(), 2);
        QCOMPARE(returned.count(), 0);
    }

    void aRealAnnouncement_isSeen_withTheDriversList()
    {
        // The Linux backend's own list and the default folder, private.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir runtime;
        QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0700) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        {
            DeviceWatch::Folders f = folders();
            // An empty announcements path makes the watch use its default folder under
            // XDG_RUNTIME_DIR, and the empty lister {} leaves the listing to the driver's own
            // list.
            f.announcements.clear();
            DeviceWatch watch({}, f);
            QSignalSpy returned(&watch, &DeviceWatch::deviceReturned);
            QVERIFY(watch.arm("KVS-REAL"));
            QTRY_COMPARE(watch.looks(), 1);

            vdev::PtyMaster pty;
            // Hold keeps the slave side open so the announced path stays valid while the watch
            // looks.
            QVERIFY(pty.open(vdev::PtyMaster::Slave::Hold));
            vdev::Announcement a;
            a.setSerialNumber("KVS-OTHER");
            std::string error;
            QVERIFY2(a.publish("rig", "1", "Kalvitor KV512", pty.slavePath(), &error), error.c_str());
            // An announcement for another serial still wakes the watch and causes a look, but
            // nothing is reported.
            QTRY_VERIFY(watch.looks() >= 2);
            QCOMPARE(returned.count(), 0);

            vdev::PtyMaster second;
            QVERIFY(second.open(vdev::PtyMaster::Slave::Hold));
            vdev::Announcement b;
            b.setSerialNumber("KVS-REAL");
            QVERIFY2(b.publish("rig", "2", "Kalvitor KV512", second.slavePath(), &error), error.c_str());
            QTRY_COMPARE(returned.count(), 1);
            // The report carries the second pty's slave path, the one announced under KVS-REAL.
            QCOMPARE(returned.at(0).at(0).value<SerialDeviceInfo>().path, second.slavePath());
        }
        // The environment is restored only after the inner scope has destroyed the watch and the
        // ptys.
        qputenv("XDG_RUNTIME_DIR", saved);
    }
};

KV512_TEST_MAIN(DeviceWatchTest)
#include "tst_devicewatch.moc"
