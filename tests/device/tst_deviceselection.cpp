// Which indexer "Połącz" opens among several, and the link again after the
// device vanished and returned, on the fake driver with a scripted list.
#include "TestMain.h"

#include "ListedDevices.h"
#include "RecordingHost.h"
#include "device/DeviceSelection.h"
#include "device/DeviceSession.h"
#include "link/FakeD2xx.h"
#include "link/SteppedTimers.h"
#include "link/UsbLink.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv512;
using d2xx::FakeD2xx;
using d2xx::SerialDeviceInfo;
using test::listedDevice;

namespace {

// Status lines compared against host.statuses. After a successful open the host records Opened
// before Trying.
const QString Opened = QStringLiteral("Połączenie zostało nawiązane poprwanie");
const QString Ended = QStringLiteral("Połączenie zostało zakończone");
const QString Trying = QStringLiteral("Próba nawiązania połączenia");


// The fake driver with ports: the list it reports, and the port it was
// told to list alone.
class PortedFake : public FakeD2xx
{
public:
    // The fake driver reports this list as its device list.
    std::vector<SerialDeviceInfo> listed;
    // Records every path passed to setOnlyPath. An empty string stands for listing the whole list.
    std::vector<std::string> onlyPaths;
    std::vector<SerialDeviceInfo> deviceList() const override { return listed; }
    void setOnlyPath(const std::string &path) override { onlyPaths.push_back(path); }
};

struct Rig
{
    QTemporaryDir dir;
    PortedFake driver;
    SteppedTimers timers;
    test::RecordingHost host;
    // Built after the driver and timers it uses. The device is built on this link, and the
    // selection on both.
    UsbLink link{host.shell, driver, timers.factory()};
    DeviceSession device{link, host.shell};
    std::unique_ptr<DeviceSelection> selection;

    Rig()
    {
        // The watch's announcement and dev folders are created inside the temporary directory. The
        // by-id folder is named but never created.
        QDir().mkpath(dir.path() + "/announcements");
        QDir().mkpath(dir.path() + "/dev");
        DeviceWatch::Folders folders;
        folders.announcements = (dir.path() + "/announcements").toStdString();
        folders.dev = (dir.path() + "/dev").toStdString();
        folders.byId = (dir.path() + "/by-id").toStdString();
        // The selection is built only after its folders exist on disk.
        selection = std::make_unique<DeviceSelection>(device, driver, host.shell, DeviceWatch::Lister{}, folders);
    }
    // The kernel tells of a new port node.
    void nodeAppears(const QString &name)
    {
        // Creating an empty file in the dev folder acts as the kernel adding a port node. The
        // watch reacts to it.
        QFile f(dir.path() + "/dev/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    void unplug()
    {
        // The link notices the failure only on its next timer step, so 1 ms is advanced before
        // checking that it dropped.
        driver.setFailure(FakeD2xx::Failure::Unplugged);
        timers.advance(1);
        QVERIFY(!link.connected());
    }
};

} // namespace

class DeviceSelectionTest : public QObject
{
    Q_OBJECT

private slots:
    void oneIndexer_connectsAsTheLinkAlone_callForCall()
    {
        // The same Connect on a bare link and session, for comparison.
        FakeD2xx bare;
        SteppedTimers timers;
        test::RecordingHost host;
        UsbLink link{host.shell, bare, timers.factory()};
        DeviceSession device{link, host.shell};
        // The same click on a bare link records the baseline driver calls and status lines. The
        // selection with a single indexer must reproduce them exactly.
        device.ConnectButtonClick();

        Rig rig;
        rig.driver.listed = {listedDevice("KV000001", "/dev/ttyUSB0")};
        QSignalSpy asked(rig.selection.get(), &DeviceSelection::choiceNeeded);
        rig.selection->ConnectButtonClick();
        QVERIFY(rig.link.connected());
        QCOMPARE(asked.count(), 0);
        QCOMPARE(rig.driver.calls(), bare.calls());
        QCOMPARE(rig.host.statuses, host.statuses);
        QCOMPARE(rig.host.statuses, (QStringList{Opened, Trying}));
        // With one indexer, the whole list is opened (empty path), just as without a selection.
        QCOMPARE(rig.driver.onlyPaths, std::vector<std::string>{""});   // the whole list
        QCOMPARE(rig.selection->linkedSerial(), std::string("KV000001"));
    }

    void severalIndexers_askUnlessTheRememberedOneIsAmongThem_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("opened");   // the port opened at once; empty: asked
        QTest::newRow("none remembered") << "" << "";
        QTest::newRow("the remembered one there") << "KVS2" << "/dev/pts/4";
        QTest::newRow("the remembered one gone") << "KVS9" << "";
    }

    void severalIndexers_askUnlessTheRememberedOneIsAmongThem()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, opened);
        Rig rig;
        SerialDeviceInfo other = listedDevice("FT9", "/dev/ttyUSB1");
        other.description = "FT232R USB UART";
        // The FT232R entry has a different description and is left out of the choice. Only the two
        // indexers are offered.
        rig.driver.listed = {listedDevice("KVS1", "/dev/pts/3"), other, listedDevice("KVS2", "/dev/pts/4")};
        rig.selection->setRememberedSerial(remembered);
        QSignalSpy asked(rig.selection.get(), &DeviceSelection::choiceNeeded);
        rig.selection->ConnectButtonClick();
        if (opened.isEmpty()) {
            // Nothing opened, nothing said: the window asks, indexers only.
            QCOMPARE(asked.count(), 1);
            const auto indexers = asked.at(0).at(0).value<std::vector<SerialDeviceInfo>>();
            QCOMPARE(indexers.size(), std::size_t(2));
            QCOMPARE(indexers[1].serialNumber, std::string("KVS2"));
            QVERIFY(!rig.link.connected());
            // When it asks, the selection has not touched the driver's open sequence, so
            // FT_CreateDeviceInfoList was never called and no status is posted.
            QCOMPARE(rig.driver.callCount("FT_CreateDeviceInfoList"), 0);
            QVERIFY(rig.host.statuses.isEmpty());
        } else {
            QCOMPARE(asked.count(), 0);
            QVERIFY(rig.link.connected());
            // The remembered serial's port is opened directly, with no question asked.
            QCOMPARE(rig.driver.onlyPaths.back(), opened.toStdString());
            QCOMPARE(rig.host.statuses, (QStringList{Opened, Trying}));
        }
    }

    void thePick_isRemembered_andOpenedByItsPort()
    {
        Rig rig;
        rig.driver.listed = {listedDevice("KVS1", "/dev/pts/3"), listedDevice("KVS2", "/dev/pts/4")};
        QSignalSpy remembered(rig.selection.get(), &DeviceSelection::choiceRemembered);
        // Choosing opens the device by its port. A non-empty serial is remembered and announced
        // through choiceRemembered.
        rig.selection->choose(rig.driver.listed[1]);
        QVERIFY(rig.link.connected());
        QCOMPARE(remembered.count(), 1);
        QCOMPARE(remembered.at(0).at(0).toString(), QStringLiteral("KVS2"));
        QCOMPARE(rig.selection->rememberedSerial(), QStringLiteral("KVS2"));
        QCOMPARE(rig.driver.onlyPaths.back(), std::string("/dev/pts/4"));

        // A device without a serial number is opened, but nothing is remembered.
        Rig bare;
        bare.driver.listed = {listedDevice("", "/dev/pts/5"), listedDevice("KVS2", "/dev/pts/4")};
        QSignalSpy none(bare.selection.get(), &DeviceSelection::choiceRemembered);
        // An empty serial still opens, but choiceRemembered is not emitted.
        bare.selection->choose(bare.driver.listed[0]);
        QVERIFY(bare.link.connected());
        QCOMPARE(none.count(), 0);
    }

    void vanishedDevice_linkedAgainOnItsReturn_onlyWithTheSettingOn_data()
    {
        QTest::addColumn<bool>("autoReconnect");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void vanishedDevice_linkedAgainOnItsReturn_onlyWithTheSettingOn()
    {
        QFETCH(bool, autoReconnect);
        Rig rig;
        rig.driver.listed = {listedDevice("KVS1", "/dev/pts/3")};
        rig.selection->setAutoReconnect(autoReconnect);
        rig.selection->ConnectButtonClick();
        QVERIFY(rig.link.connected());
        // Statuses and writes from the first connect are cleared, so only the unplug's effects are
        // checked.
        rig.host.clear();
        rig.driver.clearWrites();

        rig.driver.listed.clear();
        rig.unplug();
        // The selection waits for the device only when auto-reconnect is on.
        QCOMPARE(rig.selection->waiting(), autoReconnect);
        // With the setting on the views stay open (their values go stale).
        QCOMPARE(rig.host.events.contains("hide FPodgladSilniki"), !autoReconnect);
        QCOMPARE(rig.host.events.contains("hide FPodgladWejscia"), !autoReconnect);
        // FKompilacja is hidden whatever the setting.
        QVERIFY(rig.host.events.contains("hide FKompilacja"));
        QStringList expected{Ended};
        if (autoReconnect)
            expected << "Oczekiwanie na powrót urządzenia KVS1";
        QCOMPARE(rig.host.statuses, expected);
        // The watch looks for the device once, and only when waiting.
        QTRY_COMPARE(rig.selection->watch().looks(), autoReconnect ? 1 : 0);

        // Back, on another port.
        QSignalSpy relinked(rig.selection.get(), &DeviceSelection::relinked);
        rig.driver.setFailure(FakeD2xx::Failure::None);
        rig.driver.listed = {listedDevice("KVS1", "/dev/pts/8")};
        rig.host.statuses.clear();
        // A new node makes the watch look again. The returned device is on another port, which
        // must be the one opened.
        rig.nodeAppears("ttyUSB0");
        if (!autoReconnect) {
            // With the setting off, the link stays down after 100 ms of event processing.
            QTest::qWait(100);
            QVERIFY(!rig.link.connected());
            QCOMPARE(relinked.count(), 0);
            return;
        }
        QTRY_VERIFY(rig.link.connected());
        QCOMPARE(relinked.count(), 1);
        QVERIFY(!rig.selection->waiting());
        QCOMPARE(rig.driver.onlyPaths.back(), std::string("/dev/pts/8"));
        QCOMPARE(rig.host.statuses,
                 (QStringList{Opened, Trying, "Połączenie przywrócone: urządzenie KVS1, port /dev/pts/8"}));
        // Linking again sends what "Połącz" sends: nothing.
        QVERIFY(rig.driver.writtenBytes().empty());
    }

    // This test covers three ways a wait ends or is not started, checked in sequence.
    void operatorsDisconnect_orAnotherDevice_endsNoWait()
    {
        Rig rig;
        rig.driver.listed = {listedDevice("KVS1", "/dev/pts/3")};
        rig.selection->setAutoReconnect(true);
        rig.selection->ConnectButtonClick();
        // The link's own disconnect click sets up no wait.
        rig.link.DisconnectButtonClick();
        QVERIFY(!rig.selection->waiting());

        // Waiting, then Rozłącz: the wait ends.
        rig.selection->ConnectButtonClick();
        rig.unplug();
        QVERIFY(rig.selection->waiting());
        // The selection's Rozłącz during a wait ends it.
        rig.selection->DisconnectButtonClick();
        QVERIFY(!rig.selection->waiting());

        // Another device's return links nothing.
        rig.driver.setFailure(FakeD2xx::Failure::None);
        rig.selection->ConnectButtonClick();
        rig.unplug();
        QVERIFY(rig.selection->waiting());
        rig.driver.setFailure(FakeD2xx::Failure::None);
        rig.driver.listed = {listedDevice("KVS7", "/dev/pts/9")};
        rig.nodeAppears("ttyACM3");
        // The watch has looked at the new node, but the device listed there carries a different
        // serial. So nothing is linked and the wait for KVS1 goes on.
        QTRY_COMPARE(rig.selection->watch().looks(), 2);
        QVERIFY(!rig.link.connected());
        QVERIFY(rig.selection->waiting());
    }
};

KV512_TEST_MAIN(DeviceSelectionTest)
#include "tst_deviceselection.moc"
