/*
 * Tests the program preview, its window and the main window's menu item that opens it.
 * ProgramPreview runs the estimate on a station program buffer and exposes a one-line summary, a
 * refusal flag, the run's length and the line reached at each millisecond. The window draws the
 * run and drives a time slider that reports the current line, which the main window's listing
 * caret follows. A StationFixture is started before each test and stopped after it, though only
 * the menu test uses it.
 */
#include "TestMain.h"

#include "../motion/ProgramBufferOf.h"
#include "../motion/ProgramTable.h"
#include "StationFixture.h"
#include "app/MainPreview.h"
#include "control/Wykresruchu.h"
#include "preview/Podgladprogramu.h"
#include "preview/ProgramPreview.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

using namespace kv512;
using namespace kv512::test;

Q_DECLARE_METATYPE(kv512::motion::StoredProgram)

namespace {

// Set-up of motor 1, out to 3200, back to -1600 and home, end.
ProgramBuffer severalMoves()
{
    return bufferOf(stored(setup(1) + std::vector<Record>{rec(CmdGoTo, 1, 3200), waitMotor(1),
                                                          rec(CmdGoTo, 1, -1600), waitMotor(1),
                                                          rec(CmdEnd, ControllerMotor)}));
}

} // namespace

class ProgramPreviewTest : public QObject
{
    Q_OBJECT

    StationFixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void summaries_data()
    {
        QTest::addColumn<motion::StoredProgram>("program");
        QTest::addColumn<QString>("summary");
        QTest::newRow("ends") << timedPrograms()[0].program
                              << QStringLiteral("Czas programu: 0,249 s (koniec w linii 7)");
        QTest::newRow("cycle") << stored({rec(CmdWaitMs, ControllerMotor, 100), rec(CmdJumpLine, ControllerMotor, 1),
                                          rec(CmdEnd, ControllerMotor)})
                               << QStringLiteral("Czas cyklu: 0,101 s (cykl od linii 1, pierwszy od 0,000 s); "
                                                 "program nie ma końca");
        QTest::newRow("endless wait")
            << stored({inputJump(2, 0, 1), rec(CmdEnd, ControllerMotor)})
            << QStringLiteral("Program czeka bez końca w linii 1 na wejście 2 = 1 (w podglądzie wejścia są wyłączone)");
        // A move with no driver set-up first: the preview refuses, giving the compiler's error
        // count and its first message.
        QTest::newRow("compiler says no")
            << stored({rec(CmdGoTo, 1, 100), rec(CmdEnd, ControllerMotor)})
            << QStringLiteral("Podgląd niemożliwy: program nie przechodzi kompilacji (błędy: 5). "
                              "Błąd: Brak konfiguracji sterownika w pierwszej linii programu");
    }

    void summaries()
    {
        QFETCH(motion::StoredProgram, program);
        QFETCH(QString, summary);
        ProgramPreview p;
        const bool ran = p.run(bufferOf(program), MotorConfigs{});
        // A summary with the refusal prefix marks a run that never happened, and refused() must
        // agree with what run returned.
        QCOMPARE(ran, !summary.startsWith(QStringLiteral("Podgląd niemożliwy")));
        QCOMPARE(p.summary(), summary);
        QCOMPARE(p.refused(), !ran);
    }

    void linesFollowTheRun()
    {
        ProgramPreview p;
        QVERIFY(p.run(severalMoves(), MotorConfigs{}));
        QCOMPARE(p.lineAt(0), 1);
        QCOMPARE(p.lineAt(200), 6);   // waiting for the move out
        // At the program's length the run has ended, and lineAt gives 0.
        QCOMPARE(p.lineAt(p.lengthMs()), 0);
        QCOMPARE(p.lengthMs(), p.result().endMicros / 1000);
    }

    void windowDrawsTheRunAndNamesTheLine()
    {
        ScriptedDialogs dialogs;
        TFPodgladProgramu w(dialogs);
        w.show();
        w.showProgram(severalMoves(), MotorConfigs{});
        auto *plot = dynamic_cast<TFWykresRuchu *>(w.plot());
        QVERIFY(plot);
        QVERIFY(!plot->lines().stretches().empty());
        QCOMPARE(w.TimeSlider->maximum(), int(w.preview().lengthMs()));
        QVERIFY(w.TimeSlider->isEnabled());
        QSignalSpy chosen(&w, &TFPodgladProgramu::lineChosen);
        w.TimeSlider->setValue(200);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).toInt(), 6);
        QVERIFY(w.TimeLabel->text().contains(QStringLiteral("linia 6")));
        QVERIFY(plot->CursorLabel->text().startsWith(QStringLiteral("t = 0,2 s")));

        // Refused: the line, no plot, no slider.
        w.showProgram(bufferOf(stored({rec(CmdWaitMs, ControllerMotor, 5)})), MotorConfigs{});
        // A lone wait with no set-up is refused: the plot is dropped, the slider disabled and the
        // refusal shown.
        QVERIFY(!w.plot());
        QVERIFY(!w.TimeSlider->isEnabled());
        QVERIFY(w.SummaryLabel->text().startsWith(QStringLiteral("Podgląd niemożliwy")));
    }

    void menuItemOpensThePreviewOfTheListing()
    {
        TFMain &m = f.main();
        m.buffer = severalMoves();
        m.PrintProgram();
        QAction *item = m.Popup->actions().last();
        QCOMPARE(item->objectName(), QStringLiteral("PodgladProgramu1"));
        item->trigger();
        TFPodgladProgramu *w = m.preview->window();
        QVERIFY(w && w->isVisible());
        const QPoint offCentre =
            w->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2(qAbs(offCentre.x()) <= 2 && qAbs(offCentre.y()) <= 2, "the preview opens centred on the desktop");
        QCOMPARE(w->SummaryLabel->text(), w->preview().summary());
        w->TimeSlider->setValue(200);
        QCOMPARE(m.caretLine(), 5);
        // The listing changes: the preview follows on Odśwież.
        m.buffer = bufferOf(timedPrograms()[0].program);
        m.PrintProgram();
        // Refresh runs the preview again on the buffer as it stands now.
        w->RefreshButton->click();
        QCOMPARE(w->SummaryLabel->text(), QStringLiteral("Czas programu: 0,249 s (koniec w linii 7)"));
    }
};

KV512_TEST_MAIN(ProgramPreviewTest)
#include "tst_programpreview.moc"
