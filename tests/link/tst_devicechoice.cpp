/*
 * Tests chooseDevice, the rule that picks one indexer from a device list given a wanted text that
 * is empty, a serial number or a path. Each case checks the outcome, the candidates reported by
 * path in listing order, and, when one is chosen, the chosen device. Candidates include only
 * entries with the default description, so the FT232R entry in Line is never one. Further cases
 * cover a serial carried twice and a path given through a symbolic link.
 */
#include "TestMain.h"

#include "ListedDevices.h"
#include "link/DeviceChoice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kv512;
using d2xx::SerialDeviceInfo;
using test::listedDevice;

namespace {


// Three indexers, one of them without a serial number, beside another device.
const std::vector<SerialDeviceInfo> Line = {
    listedDevice("FT1", "/dev/ttyUSB0"),
    listedDevice("", "/dev/pts/7"),
    listedDevice("OTHER", "/dev/ttyUSB1", "FT232R USB UART"),
    listedDevice("KVS2", "/dev/pts/3"),
};

} // namespace

// Registering the metatype lets Outcome be used as a QTest data column and compared with QCOMPARE.
Q_DECLARE_METATYPE(DeviceChoice::Outcome)

// The one rule by which the station, kv512 and the gateway pick the indexer.
class DeviceChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<int>("listed");        // the first `listed` devices of Line
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<DeviceChoice::Outcome>("outcome");
        // When the outcome is Chosen, this holds the one chosen path. Otherwise it holds every
        // indexer in listing order.
        QTest::addColumn<QStringList>("paths"); // the chosen one, or the candidates
        using O = DeviceChoice::Outcome;
        // With nothing wanted and no indexer the outcome is NoneFound. A named wish with no
        // indexer is NotFound instead.
        QTest::newRow("nothing listed") << 0 << "" << O::NoneFound << QStringList{};
        QTest::newRow("another device alone") << 0 << "OTHER" << O::NotFound << QStringList{};
        QTest::newRow("the one indexer") << 1 << "" << O::Chosen << QStringList{"/dev/ttyUSB0"};
        QTest::newRow("several, none asked for")
            << 4 << "" << O::Ambiguous << QStringList{"/dev/ttyUSB0", "/dev/pts/7", "/dev/pts/3"};
        QTest::newRow("by serial number") << 4 << "KVS2" << O::Chosen << QStringList{"/dev/pts/3"};
        QTest::newRow("by path") << 4 << "/dev/pts/7" << O::Chosen << QStringList{"/dev/pts/7"};
        QTest::newRow("a serial number of no indexer") << 4 << "OTHER" << O::NotFound
                                                       << QStringList{"/dev/ttyUSB0", "/dev/pts/7", "/dev/pts/3"};
        QTest::newRow("the path of no indexer") << 4 << "/dev/ttyUSB1" << O::NotFound
                                                << QStringList{"/dev/ttyUSB0", "/dev/pts/7", "/dev/pts/3"};
        QTest::newRow("serial numbers are exact") << 4 << "kvs2" << O::NotFound
                                                  << QStringList{"/dev/ttyUSB0", "/dev/pts/7", "/dev/pts/3"};
    }

    void choice()
    {
        QFETCH(int, listed);
        QFETCH(QString, wanted);
        QFETCH(DeviceChoice::Outcome, outcome);
        QFETCH(QStringList, paths);
        std::vector<SerialDeviceInfo> devices(Line.begin(), Line.begin() + listed);
        // This row alone lists only the other device, so a wish can fail with no indexer present
        // at all.
        if (listed == 0 && wanted == "OTHER")
            devices = {Line[2]};
        const DeviceChoice c = chooseDevice(devices, wanted.toStdString());
        QCOMPARE(c.outcome, outcome);
        QStringList got;
        for (const SerialDeviceInfo &d : c.candidates)
            got << QString::fromStdString(d.path);
        QCOMPARE(got, paths);
        // When a device is chosen, its path must equal the only path expected.
        if (c.chosen())
            QCOMPARE(QString::fromStdString(c.device.path), paths.front());
    }

    void aSerialNumberTwoCarry_isAmbiguous_untilThePathSays()
    {
        // Two simulators started on one state folder share its identity.
        const std::vector<SerialDeviceInfo> twins = {listedDevice("KVS1", "/dev/pts/1"),
                                                     listedDevice("KVS1", "/dev/pts/2")};
        // Both entries carry KVS1, so the serial cannot decide, and both come back as candidates.
        const DeviceChoice both = chooseDevice(twins, "KVS1");
        QCOMPARE(both.outcome, DeviceChoice::Outcome::Ambiguous);
        QCOMPARE(both.candidates.size(), std::size_t(2));
        const DeviceChoice one = chooseDevice(twins, "/dev/pts/2");
        QVERIFY(one.chosen());
        QCOMPARE(one.device.path, std::string("/dev/pts/2"));
    }

    void aPathThroughASymbolicLink_namesItsTarget()
    {
        // As /dev/serial/by-id/usb-Kalvitor_KV512_FT1-if00-port0 names /dev/ttyUSB0.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile node(dir.filePath("ttyUSB0"));
        QVERIFY(node.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(dir.filePath("ttyUSB0"), dir.filePath("by-id-link")));
        const std::string real = dir.filePath("ttyUSB0").toStdString();
        const std::vector<SerialDeviceInfo> devices = {listedDevice("FT1", real.c_str()),
                                                       listedDevice("FT2", "/dev/pts/9")};
        // The node is a plain file reached through a link. The wish resolves to the listed real
        // path, and wantedIsPath records that it was read as a path, not a serial.
        const DeviceChoice c = chooseDevice(devices, dir.filePath("by-id-link").toStdString());
        QVERIFY(c.chosen());
        QCOMPARE(c.device.serialNumber, std::string("FT1"));
        QVERIFY(c.wantedIsPath);
    }
};

KV512_TEST_MAIN(DeviceChoiceTest)
#include "tst_devicechoice.moc"
