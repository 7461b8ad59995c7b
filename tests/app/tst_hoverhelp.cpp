/*
 * Checks that moving the mouse over the main window's controls writes the right help texts into
 * the two info lines, Info1 and Info2. Each test starts the station fixture in init and stops it
 * in cleanup, so every slot begins from a fresh window. moveOver delivers a synthetic mouse move
 * straight to a widget, and the tests read the labels right after it. One test walks the whole
 * HoverHelp::rows() table and another spot-checks chosen rows. The last two check that controls
 * outside the table leave the lines alone, while the background image and the listing reset them
 * to "...".
 */
#include "TestMain.h"

#include "StationFixture.h"
#include "app/HoverHelp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kv512;

namespace {

// QApplication::sendEvent delivers the event synchronously, so the info lines can be compared
// right after the call without running the event loop. The move carries no buttons, and its global
// point is mapped from the same local point (3, 3).
void moveOver(QWidget *w)
{
    const QPointF local(3, 3);
    QMouseEvent event(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

} // namespace

// The class carries Q_OBJECT but lives in a .cpp file, so the moc output is included at the end of
// the file.
class HoverHelpTest : public QObject
{
    Q_OBJECT

    StationFixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void everyRow_hasItsControlTooltipAndTexts()
    {
        TFMain &m = f.main();
        // The row count is pinned, so adding or removing a table row must also change this number.
        QCOMPARE(int(HoverHelp::rows().size()), 54);
        for (const HoverHelp::Row &row : HoverHelp::rows()) {
            auto *w = m.findChild<QWidget *>(QLatin1String(row.control));
            QVERIFY2(w, row.control);
            // A row with a null tooltip expects the control to have an empty tooltip, and it then
            // skips the accessible-name check.
            QCOMPARE(w->toolTip(), row.tooltip ? QString::fromUtf8(row.tooltip) : QString());
            if (row.tooltip)
                QCOMPARE(w->accessibleName(), QString::fromUtf8(row.tooltip));
            // Seeding both lines with "x" and "y" before each hover means a row whose texts equal
            // the previous row's still has to be written by this hover to pass.
            m.ShowHoverHelp(QStringLiteral("x"), QStringLiteral("y"));
            // A QPlainTextEdit gets its mouse events on its viewport, not on the frame widget, so
            // the move is sent there.
            moveOver(qobject_cast<QPlainTextEdit *>(w) ? qobject_cast<QPlainTextEdit *>(w)->viewport() : w);
            QCOMPARE(m.Info1->text(), QString::fromUtf8(row.info1));
            QCOMPARE(m.Info2->text(), QString::fromUtf8(row.info2));
        }
    }

    void hover_texts_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("info1");
        QTest::addColumn<QString>("info2");
        // The empty info2 expects the hover to clear the second line rather than keep whatever was
        // there before.
        QTest::newRow("save leaves Info2 empty")
            << "SaveButton" << "Zapisz" << "Przycisk zapisuje aktualny projekt pod wczesniej utworzoną nazwą" << "";
        QTest::newRow("new") << "NewButton" << "Nowy" << "Przycisk tworzy nowy plik z programem"
                             << "Aktualny projekt zostaje zapisany na żądanie";
        QTest::newRow("direct output") << "SetOutputButton" << "Ustaw wyjścia" << "Bezpośrednie sterowanie wyjściami"
                                       << "Przycisk uaktywnia okno sterownia wyjściami mocy";
        QTest::newRow("direct vmin") << "SetVminButton" << "Ustaw prędkość minimalną"
                                     << "Bezpośrednie sterowanie silnikami"
                                     << "Przycisk ustawia prędkość minimalną silnika";
        // Object names and texts are compared exactly, so they must match the form character for
        // character, spelling included.
        QTest::newRow("command") << "CommadnConfigButton" << "KOnfiguracja sterowników" << "Komenda programu"
                                 << "Rozkaz konfiguruje parametry silnika i sterownika";
        QTest::newRow("clear position") << "CommandClearPos" << "Zeruj licznik pozycji" << "Komenda programu"
                                        << "Zeruje licznik pozycji silnika";
        QTest::newRow("program lamp") << "led_prog" << "" << "Kontrolka informująca o stanie wykonywanego programu z pamięci EEPROM"
                                      << "Zielona - uruchomiony; szara - zatrzymany";
        QTest::newRow("motor view") << "ViweMotorButton" << "POdgląd silników"
                                    << "Przycisk uaktywnia okno podglądu aktualnego stanu silników"
                                    << "Aktywny tylko przy nawiązanym połaczeniu z urządzeniem";
    }
    void hover_texts()
    {
        QFETCH(QString, control);
        QFETCH(QString, tooltip);
        QFETCH(QString, info1);
        QFETCH(QString, info2);
        TFMain &m = f.main();
        auto *w = m.findChild<QWidget *>(control);
        QVERIFY(w);
        QCOMPARE(w->toolTip(), tooltip);
        moveOver(w);
        QCOMPARE(m.Info1->text(), info1);
        QCOMPARE(m.Info2->text(), info2);
        // Moving again writes the same texts.
        moveOver(w);
        QCOMPARE(m.Info1->text(), info1);
        QCOMPARE(m.Info2->text(), info2);
    }

    void unlistedControls_leaveTheLines()
    {
        TFMain &m = f.main();
        // Hovering NewButton first puts known texts in both lines. Every widget in the list must
        // then leave those texts unchanged.
        moveOver(m.NewButton);
        for (QWidget *w : {static_cast<QWidget *>(m.kol), static_cast<QWidget *>(m.m1_ch),
                           static_cast<QWidget *>(m.input_1_line), static_cast<QWidget *>(m.ProgramBar),
                           static_cast<QWidget *>(m.CloseButton), static_cast<QWidget *>(m.MinimalizeButton),
                           static_cast<QWidget *>(m.i1), static_cast<QWidget *>(m.comand_counter)}) {
            moveOver(w);
            QCOMPARE(m.Info1->text(), QStringLiteral("Przycisk tworzy nowy plik z programem"));
            QCOMPARE(m.Info2->text(), QStringLiteral("Aktualny projekt zostaje zapisany na żądanie"));
        }
    }

    void backgroundAndListing_resetToDots()
    {
        TFMain &m = f.main();
        // SaveButton leaves Info2 empty, so finding "..." in both lines afterwards proves the
        // reset wrote them.
        moveOver(m.SaveButton);
        moveOver(m.Image1);
        QCOMPARE(m.Info1->text(), QStringLiteral("..."));
        QCOMPARE(m.Info2->text(), QStringLiteral("..."));
        moveOver(m.SaveButton);
        moveOver(m.ProgramView->viewport());
        QCOMPARE(m.Info1->text(), QStringLiteral("..."));
        QCOMPARE(m.Info2->text(), QStringLiteral("..."));
    }
};

KV512_TEST_MAIN(HoverHelpTest)
#include "tst_hoverhelp.moc"
