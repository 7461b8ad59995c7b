#include "TestMain.h"

#include "SimProcess.h"
#include "sim/IndexerSim.h"
#include "sim/PtyIndexer.h"
#include "vdev/VirtualDevice.h"

#include <csignal>

using namespace kv512;
using namespace kv512::test;
using Bytes = std::vector<std::uint8_t>;

class SimProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void announcedDevice_answersOverPty_andAnnouncementGoesOnSigterm()
    {
        SimProcess sim;
        // Left behind by simulators killed outright (no such pid; a pid now
        // of a process started later), and one of another program: the
        // first two go, the third stays.
        QVERIFY(QDir().mkpath(sim.devicesDir()));
        // The pid in this name is taken to belong to no running process; the next name uses this
        // test's own pid, which is alive but whose start time cannot match the planted start=1.
        const QString stale = sim.devicesDir() + "/kv512-sim-2000000000-9";
        const QString reused = sim.devicesDir() + QStringLiteral("/kv512-sim-%1-8").arg(::getpid());
        const QString foreign = sim.devicesDir() + "/other-device";
        for (const QString &name : {stale, reused, foreign}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Every planted file carries the current boot id, so the simulator can remove the
            // first two only by checking their pid and start line, never by a boot mismatch.
            f.write("Kalvitor KV512\n/dev/pts/999\nstart=1\nboot=" + QByteArray::fromStdString(vdev::bootId()) + "\n");
        }
        QVERIFY(sim.start());
        QString file;
        // The cleanup happens inside the child after start, so these checks poll until
        // QTRY_VERIFY's timeout instead of testing once.
        QTRY_VERIFY(!QFile::exists(stale));
        QTRY_VERIFY(!QFile::exists(reused));
        // Once the two planted simulator files are gone, the only remaining name with this prefix
        // should be the running simulator's own announcement.
        for (const QString &name : QDir(sim.devicesDir()).entryList(QDir::Files))
            if (name.startsWith("kv512-sim-"))
                file = sim.devicesDir() + "/" + name;
        QVERIFY2(!file.isEmpty(), "no announcement appeared");
        QVERIFY(QFile::exists(foreign));
        // The masked group and other read bits must come out as the empty Permissions set: the
        // devices folder is readable by its owner only.
        QCOMPARE(QFileInfo(sim.devicesDir()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const QStringList lines = SimProcess::announcementLines(file);
        // Five lines in fixed order: model, terminal path, start time, boot id and serial.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QString("Kalvitor KV512"));
        QVERIFY(QFile::exists(lines[1]));
        // Bound to this run of the simulator, not to its number alone.
        QCOMPARE(lines[2], "start=" + QString::fromStdString(vdev::processStartTime(long(sim.process.processId()))));
        QCOMPARE(lines[3], "boot=" + QString::fromStdString(vdev::bootId()));
        // Its identity, the one kept in the state folder.
        QVERIFY2(lines[4].startsWith("serial=KVS") && lines[4].size() == 18, qPrintable(lines[4]));

        {
            // The port is scoped to this block so its descriptor closes before the second block
            // reopens the same terminal.
            PortFd port(lines[1]);
            QVERIFY(port.fd >= 0);
            QVERIFY(port.baudSet);
            // Each send writes one frame; waitFor blocks until a reply with that code arrives and
            // hands back its payload.
            QVERIFY(port.send(11, {4}));
            Bytes payload;
            QVERIFY(port.waitFor(11, &payload));
            QCOMPARE(payload, (Bytes{4, 2, 15}));
        }
        {
            // The station closed the port; opening it again works.
            PortFd port(lines[1]);
            QVERIFY(port.fd >= 0);
            QVERIFY(port.send(2, {4}));
            Bytes payload;
            QVERIFY(port.waitFor(2, &payload));
            // Only the reply's length is checked here, not its content.
            QCOMPARE(int(payload.size()), 18);
        }

        // SIGTERM must give a normal exit with code 0 and must remove the announcement before the
        // process ends.
        QVERIFY(sim.stop(SIGTERM));
        QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process.exitCode(), 0);
        QVERIFY(!QFile::exists(file));
    }

    // Waits for an announcement, passing `other` on to waitForAnnouncement, and returns the text
    // after the 7-character "serial=" prefix. It returns an empty string when no such line is
    // present.
    static QString announcedSerial(SimProcess &sim, const QString &other = {})
    {
        const QStringList lines = SimProcess::announcementLines(sim.waitForAnnouncement(other));
        for (const QString &line : lines)
            if (line.startsWith("serial="))
                return line.mid(7);
        return {};
    }

    void serialNumber_keptPerStateFolder_givenByOption_newWithoutState()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString kept = announcedSerial(sim);
        QVERIFY(vdev::validSerialNumber(kept.toStdString()));
        QFile file(sim.stateDir() + "/serial");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), (kept + "\n").toUtf8());
        // Unplugged and plugged in, on another terminal: the same device.
        const QString first = sim.waitForAnnouncement();
        QVERIFY(sim.command("hangup"));
        QTRY_VERIFY(!QFile::exists(first));
        QVERIFY(sim.command("plug"));
        QCOMPARE(announcedSerial(sim), kept);
        // Restarted on its state folder: the same device again.
        QVERIFY(sim.stop());
        QVERIFY(sim.start());
        QCOMPARE(announcedSerial(sim), kept);
        QVERIFY(sim.stop());

        // Given: that one, and the kept one stays as it was.
        QVERIFY(sim.start({"--serial", "LINE-2.a_b"}));
        QCOMPARE(announcedSerial(sim), QString("LINE-2.a_b"));
        QVERIFY(sim.stop());
        QFile again(sim.stateDir() + "/serial");
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), (kept + "\n").toUtf8());

        // Without a state folder: a new one each run.
        SimProcess memory;
        // With --no-state each run draws a fresh valid serial, and no serial file may appear in
        // the state folder.
        QVERIFY(memory.start({"--no-state"}));
        const QString once = announcedSerial(memory);
        QVERIFY(memory.stop());
        QVERIFY(memory.start({"--no-state"}));
        const QString twice = announcedSerial(memory);
        QVERIFY(vdev::validSerialNumber(once.toStdString()) && vdev::validSerialNumber(twice.toStdString()));
        QVERIFY(once != twice);
        QVERIFY(!QFile::exists(memory.stateDir() + "/serial"));
    }

    // Each row must make the simulator refuse to start: empty, containing a blank, containing a
    // slash, or 33 characters long.
    void serialNumberOption_refusesWhatCannotBeOne_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::newRow("empty") << "";
        QTest::newRow("a blank") << "KV 1";
        QTest::newRow("a slash") << "a/b";
        QTest::newRow("too long") << QString(33, 'A');
    }

    void serialNumberOption_refusesWhatCannotBeOne()
    {
        QFETCH(QString, serial);
        SimProcess sim;
        QVERIFY(sim.start({"--serial", serial}));
        // The simulator ends by itself on a bad option, so the test waits for it and expects exit
        // code 2 with the option named on stderr.
        QVERIFY(sim.process.waitForFinished(10000));
        QCOMPARE(sim.process.exitCode(), 2);
        QVERIFY(sim.process.readAllStandardError().contains("bad option or value: --serial"));
    }

    void hangup_stationSeesUnplug_plugAnnouncesAgain()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        const QString first = sim.waitForAnnouncement();
        QVERIFY(!first.isEmpty());
        PortFd port(SimProcess::announcementLines(first).value(1));
        QVERIFY(port.fd >= 0);

        QVERIFY(sim.command("hangup"));
        // The station side must see the hangup on its open descriptor before the announcement file
        // is checked.
        QVERIFY(port.waitForHangUp());
        QTRY_VERIFY(!QFile::exists(first));

        QVERIFY(sim.command("plug"));
        const QString second = sim.waitForAnnouncement();
        QVERIFY(!second.isEmpty());
        PortFd again(SimProcess::announcementLines(second).value(1));
        QVERIFY(again.fd >= 0);
        QVERIFY(again.send(11, {4}));
        QVERIFY(again.waitFor(11, nullptr));

        // End of its terminal input does not end the device.
        sim.process.closeWriteChannel();
        QThread::msleep(200);
        QCOMPARE(sim.process.state(), QProcess::Running);
        QVERIFY(again.send(11, {4}));
        QVERIFY(again.waitFor(11, nullptr));

        // SIGINT, like SIGTERM, must remove the current announcement.
        QVERIFY(sim.stop(SIGINT));
        QVERIFY(!QFile::exists(second));
    }

    void ptyIndexer_inProcess_answersAndHangsUp()
    {
        QTemporaryDir runtime;
        // XDG_RUNTIME_DIR is redirected only around plug(), because the announcement path is
        // chosen there. It is restored right after, yet the file still lies under the temporary
        // folder.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        sim::IndexerSim indexer;
        sim::PtyIndexer device(indexer);
        std::string error;
        QVERIFY2(device.plug(&error), error.c_str());
        qputenv("XDG_RUNTIME_DIR", saved);
        const QString file = QString::fromStdString(device.announcementFile());
        QVERIFY(file.startsWith(runtime.path() + "/kv512/devices/"));
        QCOMPARE(SimProcess::announcementLines(file).mid(0, 2),
                 (QStringList{"Kalvitor KV512", QString::fromStdString(device.devicePath())}));

        PortFd port(QString::fromStdString(device.devicePath()));
        QVERIFY(port.fd >= 0);
        // A stepped clock: the reply is held back 50 ms and comes only then.
        indexer.setReplyDelay(50);
        QVERIFY(port.send(9, {1, 0, 0, 0, 100}));
        Bytes payload;
        bool got = false;
        int steppedMs = 0;
        for (int i = 0; i < 2000 && !got; ++i) {
            // The in-process device has no thread of its own, so it is pumped on each pass before
            // the port is polled without blocking.
            device.pump();
            got = port.tryRead(9, &payload);
            if (!got) {
                QThread::usleep(500);
                indexer.step(1);
                ++steppedMs;
            }
        }
        QVERIFY(got);
        QVERIFY(steppedMs >= 50);
        QCOMPARE(payload, (Bytes{1, 0, 0, 0, 100}));

        // hangUp must close the terminal for the station, remove the announcement and leave the
        // device unplugged.
        device.hangUp();
        QVERIFY(port.waitForHangUp());
        QVERIFY(!QFile::exists(file));
        QVERIFY(!device.pluggedIn());
    }

    void storedProgram_survivesRestartOfTheProgram()
    {
        SimProcess sim;
        QVERIFY(sim.start());
        {
            PortFd port(SimProcess::announcementLines(sim.waitForAnnouncement()).value(1));
            // A 23-byte header whose byte 2 is 1: the other tests read byte 2 back as the record
            // count.
            Bytes header(23, 0);
            header[0] = 4;
            header[2] = 1;
            QVERIFY(port.send(16, header));
            QVERIFY(port.waitFor(17, nullptr));
            // The block is three leading bytes followed by one 10-byte record.
            QVERIFY(port.send(17, {4, 0, 1, 10, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
            QVERIFY(port.waitFor(17, nullptr));
            QVERIFY(port.send(18, {4}));
            QVERIFY(port.waitFor(18, nullptr));
        }
        QVERIFY(sim.stop());
        // Stopping the simulator must leave the stored program in the state folder.
        QVERIFY(QFile::exists(sim.stateDir() + "/eeprom.bin"));

        QVERIFY(sim.start());
        PortFd port(SimProcess::announcementLines(sim.waitForAnnouncement()).value(1));
        QVERIFY(port.send(19, {4}));
        Bytes payload;
        QVERIFY(port.waitFor(19, &payload));
        // After the restart the header read back still reports one record.
        QCOMPARE(payload.at(2), std::uint8_t(1));
        QVERIFY(port.send(20, {4, 0, 1}));
        QVERIFY(port.waitFor(20, &payload));
        // The read block comes back as the three request bytes followed by the same record written
        // before the restart.
        QCOMPARE(payload, (Bytes{4, 0, 1, 10, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
};

KV512_TEST_MAIN(SimProcessTest)
#include "tst_simprocess.moc"
