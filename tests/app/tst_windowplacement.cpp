// Where the windows come up: opened as the operator opens them (their
// main-window buttons, the link up on the fake driver), every window is
// centred on the available desktop, the USB log over the main window.

#include "TestMain.h"

#include "LinkedStation.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/Sterowanie.h"
#include "control/Wyjscia.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <cstdlib>

using namespace kv512;

// init and cleanup call start and stop on s around every test function and every data row. Rows
// open windows through main-window buttons found by object name, then look the window up by its
// object name.
class WindowPlacementTest : public QObject
{
    Q_OBJECT

    LinkedStation s;

    // findChild searches all descendants of the main window by object name and returns null when
    // no push button has that name.
    QPushButton *button(const QString &name) { return s.main().findChild<QPushButton *>(name); }

    // The buttons pressed, in order; "connect" presses "Połącz".
    void press(const QStringList &steps)
    {
        // Steps run in list order. A missing button makes QVERIFY2 record a failure naming the
        // step and return from press, so the later steps are skipped.
        for (const QString &step : steps) {
            // "connect" is the only step that is not a button name; it calls s.connect() instead
            // of clicking.
            if (step == QLatin1String("connect")) {
                s.connect();
                continue;
            }
            QPushButton *b = button(step);
            QVERIFY2(b, qPrintable(step));
            b->click();
        }
    }

    // Returns an empty string when the frame centre is within 2 pixels of the area centre on both
    // axes; otherwise it returns the failure text. For example, a frame centre of (962,541)
    // against (960,540) gives d = (2,1) and passes, while (963,540) fails as off by 3,0.
    // frameGeometry includes the window frame, so decorations count toward the centre.
    static QString offCentre(const QWidget *w, const QRect &area)
    {
        const QPoint d = w->frameGeometry().center() - area.center();
        if (std::abs(d.x()) <= 2 && std::abs(d.y()) <= 2)
            return {};
        // Position, size, area and offset are all reported, so a failing row shows how far the
        // window missed and in which direction.
        return QStringLiteral("%1 at %2,%3 (%4x%5), centre of %6,%7 %8x%9 is off by %10,%11")
            .arg(w->objectName())
            .arg(w->x())
            .arg(w->y())
            .arg(w->width())
            .arg(w->height())
            .arg(area.x())
            .arg(area.y())
            .arg(area.width())
            .arg(area.height())
            .arg(d.x())
            .arg(d.y());
    }

    // availableGeometry leaves out the screen parts the desktop reserves, such as panels, so
    // centring is measured on the usable area only.
    static QRect desktop() { return QGuiApplication::primaryScreen()->availableGeometry(); }

private slots:
    void init() { s.start(); }
    void cleanup() { s.stop(); }

    // Each row gives a window's object name, the steps that open it, and whether it is measured
    // against the main window's frame instead of the desktop.
    void openedByItsButton_isCentred_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("overMain");

        // No steps: the main window is checked as it stands right after init.
        QTest::newRow("main window at start") << "FMain" << QStringList{} << false;
        QTest::newRow("control dialog") << "FSterowanie" << QStringList{"connect", "SetVminButton"} << false;
        QTest::newRow("control dialog, position") << "FSterowanie" << QStringList{"connect", "SetXdestButton"}
                                                  << false;
        QTest::newRow("outputs window") << "FWyjscia" << QStringList{"connect", "SetOutputButton"} << false;
        QTest::newRow("motor view") << "FPodgladSilniki" << QStringList{"connect", "ViweMotorButton"} << false;
        QTest::newRow("input/output view") << "FPodgladWejscia" << QStringList{"connect", "WiewIoButton"} << false;
        // Both views open: each is where it belongs, the second does not push the first.
        QTest::newRow("motor view beside the IO view")
            << "FPodgladSilniki" << QStringList{"connect", "WiewIoButton", "ViweMotorButton"} << false;
        // This row and the transfer and about rows open their window without "connect" first.
        QTest::newRow("parameter dialog") << "FParametrLiczbowy" << QStringList{"CommadnWaitButton"} << false;
        QTest::newRow("motor data") << "FParametrLiczbowy" << QStringList{"connect", "SetConfigButton"} << false;
        QTest::newRow("transfer window") << "FKompilacja" << QStringList{"WriteProgramButton"} << false;
        QTest::newRow("about window") << "FInfo" << QStringList{"InfoButton"} << false;
        QTest::newRow("password window") << "FPass" << QStringList{"connect", "SpeedButton2"} << false;
        QTest::newRow("USB log") << "FLog" << QStringList{"connect", "ViewUsbButton"} << true;
    }

    void openedByItsButton_isCentred()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, steps);
        QFETCH(bool, overMain);
        press(steps);
        QWidget *w = s.station->window(window);
        QVERIFY(w);
        QVERIFY2(w->isVisible(), qPrintable(window));
        // Only the USB log row sets overMain; it is measured against the main window's frame
        // geometry, and every other row against the desktop's available area.
        const QString off = offCentre(w, overMain ? s.main().frameGeometry() : desktop());
        QVERIFY2(off.isEmpty(), qPrintable(off));
    }

    // A window the operator dragged aside comes back there when reopened.
    void reopened_staysWhereTheOperatorLeftIt_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("opening");
        QTest::newRow("control dialog") << "FSterowanie" << "SetVmaxButton";
        QTest::newRow("outputs window") << "FWyjscia" << "SetOutputButton";
        QTest::newRow("motor view") << "FPodgladSilniki" << "ViweMotorButton";
        QTest::newRow("input/output view") << "FPodgladWejscia" << "WiewIoButton";
    }

    void reopened_staysWhereTheOperatorLeftIt()
    {
        QFETCH(QString, window);
        QFETCH(QString, opening);
        s.connect();
        // Each row's opening name must be a push button under the main window, because the pointer
        // is used directly.
        button(opening)->click();
        QWidget *w = s.station->window(window);
        QVERIFY(w->isVisible());
        // The offset is non-zero on both axes, so a window put back to the centre on reopening
        // would differ from moved in both x and y.
        const QPoint moved = w->pos() + QPoint(37, -21);
        w->move(moved);
        // The window is hidden, not destroyed, and the same button brings it back; QCOMPARE then
        // requires the exact position, with none of the 2-pixel tolerance used for centring.
        w->hide();
        button(opening)->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->pos(), moved);
    }
};

KV512_TEST_MAIN(WindowPlacementTest)
#include "tst_windowplacement.moc"
