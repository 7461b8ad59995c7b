// The station's shell rules on the model alone, without a window: the two
// status lines, the lamps, the running-program button visibility, the window
// locks and who holds them, and the requests to the windows.
#include "common/ShellModel.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

using namespace kv512;

namespace {

using Lamp = ShellModel::Lamp;
using Holder = ShellModel::LockHolder;
using Window = ShellModel::Window;

// Everything the model emits, as short words in order.
struct Recorder
{
    // Each test builds its own Recorder, so every row starts from the model's initial state with
    // nothing held, lit or hidden.
    ShellModel shell;
    // Every signal is logged here in emission order; tests compare the whole list, so they check
    // the number and order of emissions as well as the final state.
    QStringList emitted;

    // The connections are made before any call on the model, so the log misses no emission from
    // the first call on.
    Recorder()
    {
        // Both lines travel in one signal and are recorded as "status first|second", so one entry
        // shows the whole state after a push.
        QObject::connect(&shell, &ShellModel::statusChanged, [this](const QString &a, const QString &b) {
            emitted << QStringLiteral("status %1|%2").arg(a, b);
        });
        QObject::connect(&shell, &ShellModel::lampChanged, [this](Lamp lamp, bool on) {
            // Only Lamp::Usb is named; any other lamp value is logged as "prog".
            emitted << QStringLiteral("%1=%2").arg(lamp == Lamp::Usb ? "usb" : "prog", on ? "on" : "off");
        });
        QObject::connect(&shell, &ShellModel::ioLampChanged,
                         [this](int index, bool on) { emitted << QStringLiteral("io%1=%2").arg(index).arg(on ? "on" : "off"); });
        QObject::connect(&shell, &ShellModel::controlButtonsVisibleChanged,
                         [this](bool visible) { emitted << (visible ? QStringLiteral("show") : QStringLiteral("hide")); });
        QObject::connect(&shell, &ShellModel::windowsLockedChanged,
                         [this](bool locked) { emitted << (locked ? QStringLiteral("locked") : QStringLiteral("unlocked")); });
        QObject::connect(&shell, &ShellModel::viewTimersStopRequested, [this] { emitted << QStringLiteral("stopTimers"); });
        QObject::connect(&shell, &ShellModel::windowHideRequested,
                         [this](Window w) { emitted << QStringLiteral("hideWindow %1").arg(int(w)); });
    }

    // A script of lock operations: "T+" / "F+" lock for the transfer or the
    // firmware update, "T-" / "F-" let go, "*-" lets every lock go.
    void runLocks(const QStringList &steps)
    {
        // Steps apply in list order, and the lock state depends on that order: "F+", "T+", "T-"
        // ends locked, while "T+", "T-" ends unlocked.
        for (const QString &step : steps) {
            // "*-" names no holder, so it is handled before the holder letter is read.
            if (step == QLatin1String("*-")) {
                shell.enableAllWindows();
                continue;
            }
            // Any step not starting with 'T' counts as the firmware holder, not only "F".
            const Holder holder = step.startsWith(QLatin1Char('T')) ? Holder::Transfer : Holder::Firmware;
            // Only the last character decides; anything not ending in '+' lets go.
            if (step.endsWith(QLatin1Char('+')))
                shell.disableWindows(holder);
            else
                shell.enableWindows(holder);
        }
    }
};

} // namespace

// Each slot makes its own Recorder, so no model state carries over between tests or between data
// rows.
class ShellModelTest : public QObject
{
    Q_OBJECT

private slots:
    // ---- status lines -------------------------------------------------------

    void pushStatus_keepsTheLastTwoMessages_data()
    {
        // The messages pushed in order; status1 and status2 are the expected older and newer lines
        // after the last push.
        QTest::addColumn<QStringList>("pushed");
        QTest::addColumn<QString>("status1");
        QTest::addColumn<QString>("status2");
        // Both lines read "..." from the start; the first message leaves the
        // first line so.
        QTest::newRow("none") << QStringList{} << QStringLiteral("...") << QStringLiteral("...");
        // One push moves the old second line "..." up to the first and puts "a" second.
        QTest::newRow("one") << QStringList{"a"} << QStringLiteral("...") << QStringLiteral("a");
        QTest::newRow("two") << QStringList{"a", "b"} << QStringLiteral("a") << QStringLiteral("b");
        // Only two messages survive: the third push drops "a", leaving "b" above "c".
        QTest::newRow("three") << QStringList{"a", "b", "c"} << QStringLiteral("b") << QStringLiteral("c");
        // The same message twice fills both lines; an empty one blanks the second.
        QTest::newRow("repeated") << QStringList{"x", "a", "a"} << QStringLiteral("a") << QStringLiteral("a");
        // The empty text is stored as given; QString compares a null and an empty string as equal.
        QTest::newRow("empty last") << QStringList{"a", ""} << QStringLiteral("a") << QString();
        // Non-ASCII text reaches both lines unchanged.
        QTest::newRow("Polish text") << QStringList{"Połączenie zostało nawiązane poprwanie", "Brak połączenia z urządzeniem"}
                                     << QStringLiteral("Połączenie zostało nawiązane poprwanie")
                                     << QStringLiteral("Brak połączenia z urządzeniem");
    }

    void pushStatus_keepsTheLastTwoMessages()
    {
        QFETCH(QStringList, pushed);
        QFETCH(QString, status1);
        QFETCH(QString, status2);
        Recorder r;
        for (const QString &message : pushed)
            r.shell.pushStatus(message);
        QCOMPARE(r.shell.status1(), status1);
        QCOMPARE(r.shell.status2(), status2);
        // Every push is shown, with both lines as they now stand.
        QCOMPARE(r.emitted.size(), pushed.size());
        // The "none" row emits nothing, and last() on an empty list would be invalid, hence the
        // guard.
        if (!pushed.isEmpty())
            QCOMPARE(r.emitted.last(), QStringLiteral("status %1|%2").arg(status1, status2));
    }

    // ---- lamps --------------------------------------------------------------

    void lamps_startOutAndKeepTheirOwnFlag()
    {
        Recorder r;
        // Both lamps start off.
        QVERIFY(!r.shell.lamp(Lamp::Usb));
        QVERIFY(!r.shell.lamp(Lamp::Program));
        // Setting one lamp leaves the other lamp's flag as it was.
        r.shell.setLamp(Lamp::Program, true);
        QVERIFY(r.shell.lamp(Lamp::Program));
        QVERIFY(!r.shell.lamp(Lamp::Usb));
        r.shell.setLamp(Lamp::Usb, true);
        r.shell.setLamp(Lamp::Program, false);
        QVERIFY(r.shell.lamp(Lamp::Usb));
        QVERIFY(!r.shell.lamp(Lamp::Program));
        // Three calls give three emissions, in call order.
        QCOMPARE(r.emitted, (QStringList{"prog=on", "usb=on", "prog=off"}));
    }

    void setLamp_reloadsThePictureEvenWhenUnchanged()
    {
        // The link loads a lamp's picture again on every tear-down; each
        // load reaches the window.
        Recorder r;
        // This already emits though the lamp starts off: setLamp does not compare with the stored
        // flag.
        r.shell.setLamp(Lamp::Usb, false);
        r.shell.setLamp(Lamp::Usb, false);
        r.shell.setLamp(Lamp::Program, true);
        r.shell.setLamp(Lamp::Program, true);
        // Four calls, four emissions; repeats are not suppressed.
        QCOMPARE(r.emitted, (QStringList{"usb=off", "usb=off", "prog=on", "prog=on"}));
        // The repeated true still leaves the flag on.
        QVERIFY(r.shell.lamp(Lamp::Program));
    }

    void ioLamps_reportOnlyRealChanges_data()
    {
        // indexes and states pair element by element; emitted is the expected log; lit lists the
        // indexes expected on at the end.
        QTest::addColumn<QList<int>>("indexes");
        QTest::addColumn<QList<bool>>("states");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<QList<int>>("lit");

        // Unlike setLamp, setting off a lamp that is already off emits nothing.
        QTest::newRow("all dark at start: dark is no change")
            << QList<int>{0, 16} << QList<bool>{false, false} << QStringList{} << QList<int>{};
        // 0 and 16 are the two ends of the accepted index range.
        QTest::newRow("first and last lit")
            << QList<int>{0, 16} << QList<bool>{true, true} << QStringList{"io0=on", "io16=on"} << QList<int>{0, 16};
        // The second true is no change and emits nothing; only the switch back to off emits again.
        QTest::newRow("lit twice, then dark")
            << QList<int>{5, 5, 5} << QList<bool>{true, true, false} << QStringList{"io5=on", "io5=off"} << QList<int>{};
        // -1, 17 and 1000 neither emit nor light anything, and a valid index set after them still
        // works.
        QTest::newRow("outside the seventeen: ignored")
            << QList<int>{-1, 17, 1000, 3} << QList<bool>{true, true, true, true} << QStringList{"io3=on"}
            << QList<int>{3};
    }

    void ioLamps_reportOnlyRealChanges()
    {
        QFETCH(QList<int>, indexes);
        QFETCH(QList<bool>, states);
        QFETCH(QStringList, emitted);
        QFETCH(QList<int>, lit);
        Recorder r;
        for (qsizetype i = 0; i < indexes.size(); ++i)
            r.shell.setIoLamp(indexes[i], states[i]);
        QCOMPARE(r.emitted, emitted);
        // Reads two places past each end (k from -2 to 18), so an out-of-range ioLamp must give
        // false rather than fail.
        for (int k = -2; k < ShellModel::IoLampCount + 2; ++k)
            QCOMPARE(r.shell.ioLamp(k), lit.contains(k));
        // The array snapshot must agree with the per-index query for every valid index.
        for (int k = 0; k < ShellModel::IoLampCount; ++k)
            QCOMPARE(r.shell.ioLampState()[std::size_t(k)], lit.contains(k));
    }

    // ---- running-program button visibility ----------------------------------

    void controlButtons_visibleUntilHiddenAndEveryCallReachesTheWindow()
    {
        Recorder r;
        // The buttons start visible.
        QVERIFY(r.shell.controlButtonsVisible());
        r.shell.hideControlButtons();
        QVERIFY(!r.shell.controlButtonsVisible());
        // A second hide while hidden still emits, as does a show while shown; the log below
        // expects all four.
        r.shell.hideControlButtons();
        r.shell.showControlButtons();
        QVERIFY(r.shell.controlButtonsVisible());
        // Shown again after Stop whether or not they were hidden.
        r.shell.showControlButtons();
        QCOMPARE(r.emitted, (QStringList{"hide", "hide", "show", "show"}));
    }

    // ---- window locks -------------------------------------------------------

    void windowLocks_holdUntilEveryHolderLetsGo_data()
    {
        // steps is a runLocks script; locked is the combined state; transferHolds and
        // firmwareHolds are each holder's own flag.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("emitted");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("transferHolds");
        QTest::addColumn<bool>("firmwareHolds");

        // An empty script emits nothing and leaves no holder.
        QTest::newRow("nothing") << QStringList{} << QStringList{} << false << false << false;
        QTest::newRow("transfer locks and lets go")
            << QStringList{"T+", "T-"} << QStringList{"locked", "unlocked"} << false << false << false;
        // Every lock hides the views and the log again.
        QTest::newRow("locked twice") << QStringList{"T+", "T+"} << QStringList{"locked", "locked"} << true << true
                                      << false;
        // Holds are flags, not counts: one release after two locks by the same holder unlocks.
        QTest::newRow("twice locked, once let go")
            << QStringList{"T+", "T+", "T-"} << QStringList{"locked", "locked", "unlocked"} << false << false << false;
        // The transfer's end does not unlock while the firmware update holds.
        QTest::newRow("two holders, transfer lets go first")
            << QStringList{"F+", "T+", "T-"} << QStringList{"locked", "locked"} << true << false << true;
        // Only the last holder's release unlocks; the transfer's earlier release emitted nothing.
        QTest::newRow("two holders, both let go")
            << QStringList{"F+", "T+", "T-", "F-"} << QStringList{"locked", "locked", "unlocked"} << false << false
            << false;
        // Releasing a hold that is not held emits nothing while the other holder keeps the windows
        // locked.
        QTest::newRow("letting go of a lock not held while another holds")
            << QStringList{"F+", "T-"} << QStringList{"locked"} << true << false << true;
        // Enabling the windows while nothing is locked still enables them
        // (the link and the transfer window do so each time).
        QTest::newRow("let go while unlocked") << QStringList{"T-", "*-"} << QStringList{"unlocked", "unlocked"}
                                               << false << false << false;
        // enableAllWindows drops both holds with a single emission.
        QTest::newRow("the link lets every lock go")
            << QStringList{"T+", "F+", "*-"} << QStringList{"locked", "locked", "unlocked"} << false << false << false;
        // After "*-", a lock by the other holder locks afresh, and the transfer's earlier hold
        // does not return.
        QTest::newRow("locked again after all were let go")
            << QStringList{"T+", "*-", "F+"} << QStringList{"locked", "unlocked", "locked"} << true << false << true;
    }

    void windowLocks_holdUntilEveryHolderLetsGo()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, emitted);
        QFETCH(bool, locked);
        QFETCH(bool, transferHolds);
        QFETCH(bool, firmwareHolds);
        Recorder r;
        r.runLocks(steps);
        QCOMPARE(r.emitted, emitted);
        QCOMPARE(r.shell.windowsLocked(), locked);
        // holds reports each holder on its own, apart from windowsLocked.
        QCOMPARE(r.shell.holds(Holder::Transfer), transferHolds);
        QCOMPARE(r.shell.holds(Holder::Firmware), firmwareHolds);
    }

    // ---- requests to the windows --------------------------------------------

    void requests_reachTheWindowsAndChangeNoState()
    {
        Recorder r;
        r.shell.stopViewTimers();
        r.shell.hideWindow(Window::MotorView);
        r.shell.hideWindow(Window::Info);
        // The requests appear in call order; windows are compared through their integer form, as
        // Recorder logs them.
        QCOMPARE(r.emitted, (QStringList{"stopTimers", QStringLiteral("hideWindow %1").arg(int(Window::MotorView)),
                                         QStringLiteral("hideWindow %1").arg(int(Window::Info))}));
        // The requests leave the lock, the buttons and the second status line at their initial
        // values.
        QVERIFY(!r.shell.windowsLocked());
        QVERIFY(r.shell.controlButtonsVisible());
        QCOMPARE(r.shell.status2(), QStringLiteral("..."));
    }
};

// Runs with no GUI application, so the model is tested with no window at all.
QTEST_GUILESS_MAIN(ShellModelTest)
#include "tst_shellmodel.moc"
