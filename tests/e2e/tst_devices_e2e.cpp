// The station among several kv512-sim processes of different serial
// numbers: the choice window, the remembered choice, and linking again when
// the simulator hangs up and comes back on another pseudo-terminal.
#include "TestMain.h"

#include "StationWithSim.h"
#include "app/MainEditing.h"
#include "app/Wyborurzadzenia.h"
#include "control/Podgladsilniki.h"
#include "control/StatusMonitors.h"
#include "app/MainControl.h"
#include "device/DeviceSelection.h"
#include "device/DeviceSession.h"
#include "program/ProgramHistory.h"
#include "vdev/Pty.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidget>

#include <memory>
#include <vector>

using namespace kv512;
using namespace kv512::test;

// Runs the rig's simulator plus extra ones owned here; others and otherStates are filled in the
// same order, one state directory per process, and cleanup kills the processes before it removes
// their directories.
class DevicesE2eTest : public QObject
{
    Q_OBJECT

    StationWithSim rig;
    std::vector<std::unique_ptr<QProcess>> others;
    std::vector<std::unique_ptr<QTemporaryDir>> otherStates;

    TFMain &main() { return rig.main(); }
    DeviceSelection &selection() { return main().link->selection(); }

    // Another simulator announced beside the rig's, with its serial number
    // and firmware version (which tells the simulators apart on the line).
    void startOther(const QString &serial, const QString &firmware)
    {
        otherStates.push_back(std::make_unique<QTemporaryDir>());
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The extra simulators share the rig simulator's runtime directory, so their announcements
        // land in the same devices directory that waitForAnnouncements counts.
        env.insert("XDG_RUNTIME_DIR", rig.sim->runtime.path());
        p->setProcessEnvironment(env);
        // PR_SET_PDEATHSIG makes Linux kill each simulator if the test process dies, so no process
        // is left running.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        p->start(QStringLiteral(KV512_SIM_BINARY), {"--quiet", "--state-dir", otherStates.back()->path(), "--serial",
                                                    serial, "--firmware", firmware});
        // QVERIFY here returns only from this helper; the test is marked failed, but the caller
        // carries on.
        QVERIFY(p->waitForStarted(5000));
        others.push_back(std::move(p));
    }

    void waitForAnnouncements(int n)
    {
        QElapsedTimer t;
        t.start();
        // Polls every 20 ms until n announcement files exist or Patience runs out; the exact
        // comparison afterwards also fails if there are more than n.
        while (QDir(rig.sim->devicesDir()).entryList(QDir::Files).size() < n && t.elapsed() < Patience)
            QTest::qWait(20);
        QCOMPARE(QDir(rig.sim->devicesDir()).entryList(QDir::Files).size(), n);
    }

    // The firmware version the linked simulator answers.
    QString linkedVersion()
    {
        QString version;
        // The reply is formatted as major.minor; for example major 2 and minor 11 give "2.11". An
        // empty string means no reply came within Patience.
        auto c = QObject::connect(&main().link->device(), &DeviceSession::deviceInfoReplied,
                                  [&](int major, int minor) { version = QStringLiteral("%1.%2").arg(major).arg(minor); });
        main().link->device().askVersion();
        QElapsedTimer t;
        t.start();
        while (version.isEmpty() && t.elapsed() < Patience)
            QTest::qWait(5);
        // Disconnecting stops a later reply from writing into this call's local version after it
        // has returned.
        QObject::disconnect(c);
        return version;
    }

    void threeSimulators()
    {
        // Each simulator gets a different firmware version, so linkedVersion shows which of the
        // three is on the line.
        rig.start({"--serial", "SIM-A", "--firmware", "2.11"});
        startOther("SIM-B", "2.12");
        startOther("SIM-C", "2.13");
        waitForAnnouncements(3);
    }

private slots:
    void cleanup()
    {
        rig.stop();
        for (auto &p : others) {
            ::kill(pid_t(p->processId()), SIGTERM);
            p->waitForFinished(10000);
        }
        others.clear();
        otherStates.clear();
        // Clears the remembered device, so the next test's Connect asks again instead of linking
        // at once.
        QSettings(QStringLiteral("kv512"), QStringLiteral("kv512-station")).clear();
    }

    void threeAttached_connectAsks_thePickIsLinked_andRememberedNextTime()
    {
        threeSimulators();
        main().ConnectButton->click();
        // Nothing opened yet: the window asks.
        QVERIFY(!rig.usb().connected());
        // choiceWindow can be null, which is why the pointer is checked before use.
        TFWyborUrzadzenia *window = main().link->choiceWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->objectName(), QStringLiteral("FWyborUrzadzenia"));
        QCOMPARE(window->DeviceList->topLevelItemCount(), 3);
        QStringList serials;
        for (int i = 0; i < 3; ++i) {
            serials << window->DeviceList->topLevelItem(i)->text(0);
            QVERIFY(window->DeviceList->topLevelItem(i)->text(1).startsWith("/dev/pts/"));
        }
        // The window's row order is not fixed, so the serials are sorted before the comparison and
        // SIM-B is found by its text below.
        serials.sort();
        QCOMPARE(serials, (QStringList{"SIM-A", "SIM-B", "SIM-C"}));
        // A screen reader names every control.
        for (QWidget *w : window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));

        for (int i = 0; i < 3; ++i)
            if (window->DeviceList->topLevelItem(i)->text(0) == QLatin1String("SIM-B"))
                window->DeviceList->setCurrentItem(window->DeviceList->topLevelItem(i));
        window->ChooseButton->click();
        QVERIFY(!window->isVisible());
        QVERIFY(rig.usb().connected());
        QCOMPARE(main().Warning1->text(), QStringLiteral("Połączenie zostało nawiązane poprwanie"));
        QCOMPARE(main().Warning2->text(), QStringLiteral("Próba nawiązania połączenia"));
        // "2.12" was given only to SIM-B, so this proves the picked simulator is the one linked.
        QCOMPARE(linkedVersion(), QStringLiteral("2.12"));
        QCOMPARE(QSettings(QStringLiteral("kv512"), QStringLiteral("kv512-station"))
                     .value(QLatin1String(MainLink::DeviceSettingKey))
                     .toString(),
                 QStringLiteral("SIM-B"));

        // Next "Połącz": the remembered one at once, no window.
        main().DisconnectButton->click();
        QVERIFY(!rig.usb().connected());
        main().ConnectButton->click();
        QVERIFY(rig.usb().connected());
        QVERIFY(!window->isVisible());
        QCOMPARE(linkedVersion(), QStringLiteral("2.12"));
        main().DisconnectButton->click();

        // And in the station's next run.
        rig.station.reset();
        // A fresh Station shares nothing in memory with the old one, so linking without a window
        // here relies on the stored setting.
        rig.station = std::make_unique<Station>(rig.dialogs);
        main().show();
        main().ConnectButton->click();
        QVERIFY(rig.usb().connected());
        // A null window shows the choice dialog was never even created in this run.
        QVERIFY(!main().link->choiceWindow());
        QCOMPARE(linkedVersion(), QStringLiteral("2.12"));

        // "Wybierz urządzenie" asks again, with the remembered one selected.
        main().DisconnectButton->click();
        main().findChild<QAction *>(QStringLiteral("ChooseDeviceItem"))->trigger();
        window = main().link->choiceWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->DeviceList->currentItem()->text(0), QStringLiteral("SIM-B"));
        // Cancel closes the window without linking, even though a device is selected.
        window->CancelButton->click();
        QVERIFY(!window->isVisible());
        QVERIFY(!rig.usb().connected());
    }

    // Runs the hang-up test twice, once with automatic reconnection on and once with it off.
    void simulatorHangsUpAndReturns_linkedAgain_programUndoAndViewsIntact_data()
    {
        QTest::addColumn<bool>("autoReconnect");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void simulatorHangsUpAndReturns_linkedAgain_programUndoAndViewsIntact()
    {
        QFETCH(bool, autoReconnect);
        rig.start({"--serial", "SIM-R"});
        QAction *setting = main().findChild<QAction *>(QStringLiteral("AutoReconnectItem"));
        QVERIFY(setting && setting->isCheckable() && !setting->isChecked());   // off by default
        setting->setChecked(autoReconnect);
        main().ConnectButton->click();
        QVERIFY(rig.usb().connected());

        // A program of two steps that can be undone, and the motor view polling.
        main().CommadnEndButton->click();
        main().CommadnEndButton->click();
        QCOMPARE(main().buffer.commandCount(), 2);
        QCOMPARE(main().editing->history().steps(), 2);
        // The listing text is kept so the program shown after the relink can be compared exactly.
        const QString listing = main().ProgramView->toPlainText();
        main().ViweMotorButton->click();
        QVERIFY(main().FPodgladSilniki->isVisible());
        MotorMonitor &motors = main().control->motorMonitor();
        // Counting at least two requests shows the view polls repeatedly rather than once.
        QSignalSpy polled(&motors.poller(), &ViewPoller::requestSent);
        QTRY_VERIFY_WITH_TIMEOUT(polled.count() >= 2, Patience);

        const QString first = rig.sim->waitForAnnouncement();
        // The second line of the announcement file holds the port path; value(1) gives an empty
        // string if the file has fewer lines.
        const QString firstPort = test::SimProcess::announcementLines(first).value(1);
        // Hung up; back 1.5 s later on a new pseudo-terminal. The old one's
        // number is held here as soon as it is free (both ends closed: the
        // station may close its end a little after it reports the link
        // down), so the return cannot take it again; pseudo-terminals are
        // numbered lowest free first, and other tests open theirs meanwhile.
        std::vector<std::unique_ptr<vdev::PtyMaster>> blockers;
        QVERIFY(rig.sim->command("hangup 1500"));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.usb().connected(), Patience);
        QElapsedTimer freed;
        freed.start();
        // Waits up to 1 s for the old port's device node to disappear before taking its number.
        while (freed.elapsed() < 1000 && QFile::exists(firstPort))
            QTest::qWait(1);
        // Opens held pseudo-terminals until one of them takes the old number; the cap of 64 bounds
        // the loop if the number goes elsewhere.
        while (!QFile::exists(firstPort) && blockers.size() < 64) {
            blockers.push_back(std::make_unique<vdev::PtyMaster>());
            QVERIFY(blockers.back()->open(vdev::PtyMaster::Slave::Hold));
        }
        // The motor view stays open only when automatic reconnection is on.
        QCOMPARE(main().FPodgladSilniki->isVisible(), autoReconnect);
        if (autoReconnect) {
            QCOMPARE(main().Warning1->text(), QStringLiteral("Połączenie zostało zakończone"));
            QCOMPARE(main().Warning2->text(), QStringLiteral("Oczekiwanie na powrót urządzenia SIM-R"));
            QVERIFY(motors.poller().stale());
        }

        // The announcement's return, seen here as soon as it is there.
        QElapsedTimer back;
        QString second;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Patience) {
            // The last file listed is taken; rechecking that it exists guards against a listing
            // that races with the file's removal.
            for (const QString &name : QDir(rig.sim->devicesDir()).entryList(QDir::Files))
                second = rig.sim->devicesDir() + "/" + name;
            if (!second.isEmpty() && QFile::exists(second))
                break;
            second.clear();
            QTest::qWait(2);
        }
        // The clock starts once the new announcement is seen, so relinkMs measures only the
        // station's reaction.
        back.start();
        QVERIFY(!second.isEmpty());
        const QString secondPort = test::SimProcess::announcementLines(second).value(1);
        QVERIFY2(secondPort != firstPort, qPrintable(secondPort));
        // With reconnection off, the test waits past the 1.5 s return and checks that nothing
        // relinked and that selection is not waiting.
        if (!autoReconnect) {
            QTest::qWait(1500);
            QVERIFY(!rig.usb().connected());
            QVERIFY(!selection().waiting());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.usb().connected(), Patience);
        const qint64 relinkMs = back.elapsed();
        // The station must link again within one second of the announcement returning.
        QVERIFY2(relinkMs < 1000, qPrintable(QString::number(relinkMs)));
        qInfo("linked again %lld ms after the announcement returned", relinkMs);
        QCOMPARE(main().Warning2->text(),
                 QStringLiteral("Połączenie przywrócone: urządzenie SIM-R, port ") + secondPort);

        // Program, listing and undo history as they were; the view polls again.
        QCOMPARE(main().buffer.commandCount(), 2);
        QCOMPARE(main().ProgramView->toPlainText(), listing);
        QCOMPARE(main().editing->history().steps(), 2);
        QVERIFY(main().FPodgladSilniki->isVisible());
        // Clearing the spy makes only requests sent after the relink count.
        polled.clear();
        QTRY_VERIFY_WITH_TIMEOUT(polled.count() >= 2, Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!motors.poller().stale(), Patience);
        // Adding a step after the relink checks that the undo history still works.
        main().CommadnEndButton->click();
        QVERIFY(main().editing->history().canUndo());
    }
};

KV512_TEST_MAIN(DevicesE2eTest)
#include "tst_devices_e2e.moc"
