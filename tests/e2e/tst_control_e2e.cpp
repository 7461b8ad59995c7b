// Direct control and the views against the real kv512-sim in a process of
// its own: the operator's clicks go through the station's Linux serial
// driver to the simulated indexer and its answers come back to the views.

#include "TestMain.h"

#include "StationWithSim.h"
#include "app/MainControl.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/StatusMonitors.h"
#include "control/Sterowanie.h"
#include "control/Wyjscia.h"

#include <QLabel>
#include <QLineEdit>

using namespace kv512;
using kv512::test::Patience;

namespace {

// Reads the "picture" property a view sets on a lamp label; a label without that property yields
// an empty string, so the comparisons below fail instead of crashing.
QString picture(const QLabel *l)
{
    return l->property("picture").toString();
}

} // namespace

// Each test starts its own connected station and simulator through the rig, and cleanup stops
// both, so no link, view or poller carries over into the next test.
class ControlE2eTest : public QObject
{
    Q_OBJECT

    test::StationWithSim rig;

    TFMain &main() { return rig.main(); }
    UsbLink &usb() { return rig.usb(); }
    void startConnected() { rig.startConnected(); }

private slots:
    // Qt Test calls this after every test function, whether it passed or failed, so the simulator
    // process is stopped each time.
    void cleanup() { rig.stop(); }

    void targetPosition_movesTheMotor_viewShowsItArriving()
    {
        startConnected();
        main().ViweMotorButton->click();
        TFPodgladSilniki &view = *main().FPodgladSilniki;
        QVERIFY(view.isVisible());
        // Waiting for "0" first proves the poller has delivered a sample, so the move starts from
        // a known rest position.
        QTRY_COMPARE_WITH_TIMEOUT(view.m1_x->text(), QStringLiteral("0"), Patience);

        // The label may skip intermediate positions, so every decoded sample is recorded here to
        // check the motion on its way.
        QList<MotorState> samples;
        connect(&main().control->motorMonitor(), &MotorMonitor::sampleDecoded, this,
                [&samples](const MotorState &s) { samples << s; });

        main().SetXdestButton->click();
        TFSterowanie &control = *main().FSterowanie;
        control.number->setText(QStringLiteral("3000"));
        control.OkButton->click();
        // The status line confirms the target was accepted before the test waits on the motion it
        // starts.
        QTRY_COMPARE_WITH_TIMEOUT(main().Warning2->text(),
                                  QStringLiteral("Pozycja zadana dla silnika 1 została ustawiona"), Patience);

        QTRY_COMPARE_WITH_TIMEOUT(view.m1_x->text(), QStringLiteral("3000"), Patience);
        // A speed of "0,000", written with a decimal comma, together with 3000 above, means the
        // motor has come to rest at the target.
        QTRY_COMPARE_WITH_TIMEOUT(view.m1_v->text(), QStringLiteral("0,000"), Patience);
        // On the way the view saw the motor between its ends, running
        // forward; the other motors stood still.
        bool sawItMoving = false;
        for (const MotorState &s : samples) {
            if (s.position[0] > 0 && s.position[0] < 3000 && s.speedRaw[0] > 0)
                sawItMoving = true;
            QCOMPARE(s.position[1], 0);
            QCOMPARE(s.position[2], 0);
        }
        QVERIFY(sawItMoving);
        QCOMPARE(view.m2_x->text(), QStringLiteral("0"));
        // The view is not stale, so answers kept arriving throughout the run.
        QVERIFY(!view.isStale());
    }

    void outputSwitched_andSimulatorInput_lightTheirLamps()
    {
        startConnected();
        main().WiewIoButton->click();
        TFPodgladWejscia &view = *main().FPodgladWejscia;
        QVERIFY(view.isVisible());

        main().SetOutputButton->click();
        QVERIFY(main().FWyjscia->isVisible());
        // A real mouse click on io4 is used, so the widget's own click handling switches output 4.
        QTest::mouseClick(main().FWyjscia->io4, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(main().Warning2->text(), QStringLiteral("Stan wyjść został zaktualizowany"),
                                  Patience);
        // Output 4 is expected to light lamp im4 in the input view, while im12 stays off until the
        // simulator changes an input.
        QTRY_COMPARE_WITH_TIMEOUT(picture(view.im4), QStringLiteral("ID_led_on"), Patience);
        QCOMPARE(picture(view.im12), QStringLiteral("ID_led_off"));

        // The operator of the simulator switches input 3 on: lamp 12.
        QVERIFY(rig.sim->command("in 3 1"));
        QTRY_COMPARE_WITH_TIMEOUT(picture(view.im12), QStringLiteral("ID_led_on"), Patience);
        // ioLamp counts from zero, so lamp 12 is index 11 and lamp 4 is index 3.
        QVERIFY(main().shell.ioLamp(11));
        QVERIFY(main().shell.ioLamp(3));
    }

    void unplugged_withBothViewsOpen_stationRunsOn_viewsStopped()
    {
        startConnected();
        main().ViweMotorButton->click();
        main().WiewIoButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(main().FPodgladSilniki->m1_x->text(), QStringLiteral("0"), Patience);

        // The simulator drops the line itself, so the station must detect the loss on its own.
        QVERIFY(rig.sim->command("hangup"));
        QTRY_VERIFY_WITH_TIMEOUT(!usb().connected(), Patience);
        QCOMPARE(main().Warning2->text(), QStringLiteral("Połączenie zostało zakończone"));
        // On link loss both views are hidden and both pollers stopped, not only the one that
        // noticed.
        QVERIFY(main().FPodgladSilniki->isHidden());
        QVERIFY(main().FPodgladWejscia->isHidden());
        QVERIFY(!main().control->motorMonitor().poller().polling());
        QVERIFY(!main().control->ioMonitor().poller().polling());

        // Nothing keeps asking, and the station answers the operator.
        QTest::qWait(300);
        QVERIFY(!main().control->motorMonitor().poller().polling());
        // Clicking the view button without a link only reports on the status line and leaves the
        // view closed.
        main().ViweMotorButton->click();
        QCOMPARE(main().Warning2->text(), QStringLiteral("Brak połączenia z urządzeniem"));
        QVERIFY(main().FPodgladSilniki->isHidden());
    }
};

KV512_TEST_MAIN(ControlE2eTest)
#include "tst_control_e2e.moc"
