/*
 * Qt Test cases for the station's start-up and its main window: which windows exist and how they
 * look and are sized, the main window's initial texts, lamps, lists and accessible names, the
 * insert submenu, the listing layouts and the status lines. Further cases cover hiding the control
 * buttons, the transfer lock, windows made on first use, the exit sequence, help, dragging and
 * minimising. Each test gets a new station from StationFixture in init() and stops it in
 * cleanup(). Dialogs go through f.dialogs: answers queued in yesNoAnswers, saveAnswers and
 * openAnswers are taken in order, and each question shown is recorded in asked as a pipe-separated
 * line starting with its kind and caption.
 */
#include "TestMain.h"

#include "StationFixture.h"
#include "control/Haslo.h"
#include "control/Log.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "transfer/Kompilacja.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>

#include <csignal>
#include <sys/resource.h>

using namespace kv512;

class MainWindowTest : public QObject
{
    Q_OBJECT

    StationFixture f;

private slots:
    // A new station for each test, so added commands and shown windows do not carry over.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // Expects ten windows in this order, all frameless top-level windows. Each one but FMain is
    // hidden and stays on top, and FMain is shown.
    void startup_createsTenWindowsInOrder()
    {
        const QStringList expected = {"FMain", "FSterowanie", "FWyjscia", "FPodgladSilniki", "FPodgladWejscia",
                                      "FParametrLiczbowy", "FInfo", "FKompilacja", "FLog", "FPass"};
        QStringList names;
        // windows() makes every window that does not exist yet, so this list holds all ten even
        // though start-up itself makes only FMain.
        for (QWidget *w : f.station->windows())
            names << w->objectName();
        QCOMPARE(names, expected);
        for (QWidget *w : f.station->windows()) {
            QVERIFY2(w->windowFlags() & Qt::FramelessWindowHint, qPrintable(w->objectName()));
            QVERIFY(w->isWindow());
        }
        for (QWidget *w : f.station->windows().mid(1)) {
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
            QVERIFY2(w->windowFlags() & Qt::WindowStaysOnTopHint, qPrintable(w->objectName()));
        }
        QVERIFY(f.main().isVisible());
    }

    void startup_applicationTitleAndPolishButtons()
    {
        // prepareApplication sets the display name and the translations. Qt's standard Yes and No
        // texts come back in Polish only if a translator covering the QPlatformTheme context is
        // installed.
        Station::prepareApplication();
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Kalvitor KV512"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Tak"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&Nie"));
    }

    // Under a file-size limit a save that outgrows it raises SIGXFSZ, which
    // by default ends the process: the station must survive it and report.
    // Without the start-up's handling this test dies instead of failing.
    void startup_saveOverFileSizeLimit_reportsWriteError()
    {
        Station::prepareApplication();
        // After prepareApplication, SIGXFSZ must be ignored. A write past the file-size limit then
        // fails with an error instead of ending the process.
        struct sigaction now {};
        QCOMPARE(::sigaction(SIGXFSZ, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_IGN);

        TFMain &m = f.main();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("big.pri"));
        // A saved file takes 30 bytes plus 10 per command, as the exit test also expects. So 300
        // commands make 3 030 bytes, well over the 1 024-byte limit set below.
        for (int i = 0; i < 300; ++i) // 3 030 bytes
            f.append(CmdWaitMs, ControllerMotor, i);
        m.PrintProgram();
        f.dialogs.saveAnswers = {file};
        rlimit old{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limit = old;
        // Only the soft limit is lowered, and the old limit is kept. It is restored right after
        // the save and before any check, so a failing comparison cannot leave later tests limited.
        limit.rlim_cur = 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        m.SaveAsButton->click();
        ::setrlimit(RLIMIT_FSIZE, &old);

        // The failed save is reported on the status line, leaves no file behind and keeps all 300
        // commands.
        QCOMPARE(m.Warning2->text(), QStringLiteral("Błąd zapisu pliku"));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(m.buffer.commandCount(), 300);
    }

    void startup_secondaryWindowSizes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QSize>("size");
        QTest::newRow("FSterowanie") << "FSterowanie" << QSize(300, 160);
        QTest::newRow("FWyjscia") << "FWyjscia" << QSize(150, 350);
        QTest::newRow("FPodgladSilniki") << "FPodgladSilniki" << QSize(228, 265);
        QTest::newRow("FPodgladWejscia") << "FPodgladWejscia" << QSize(389, 358);
        QTest::newRow("FLog") << "FLog" << QSize(249, 668);
        QTest::newRow("FInfo") << "FInfo" << QSize(249, 150);
        QTest::newRow("FPass") << "FPass" << QSize(300, 160);
        // FMain matches its background image, 1149 by 732 pixels.
        QTest::newRow("FMain") << "FMain" << QSize(1149, 732);
    }
    void startup_secondaryWindowSizes()
    {
        QFETCH(QString, window);
        QFETCH(QSize, size);
        // window() fetches a window by object name and makes it if it does not exist yet, which
        // the lock test below relies on.
        QCOMPARE(f.station->window(window)->size(), size);
    }

    void startup_mainWindowState()
    {
        TFMain &m = f.main();
        // The caption shows a new program, and the status and info lines start as "...".
        QCOMPARE(m.FormCaption->text(), QStringLiteral("Kalvitor KV512  -  [Nowy]"));
        QCOMPARE(m.Info1->text(), QStringLiteral("..."));
        QCOMPARE(m.Info2->text(), QStringLiteral("..."));
        QCOMPARE(m.Warning1->text(), QStringLiteral("..."));
        QCOMPARE(m.Warning2->text(), QStringLiteral("..."));
        // The lamp's picture name is kept in the "picture" property, and a pixmap is actually
        // loaded for it.
        QCOMPARE(m.led_usb->property("picture").toString(), QStringLiteral("ID_led_stop"));
        QCOMPARE(m.led_prog->property("picture").toString(), QStringLiteral("ID_led_stop"));
        QVERIFY(!m.led_usb->pixmap().isNull());
        QVERIFY(!m.usbLampOn());
        QVERIFY(!m.programLampOn());
        // startDirectory is the working directory at start-up; the help file is looked for below
        // it.
        QCOMPARE(m.startDirectory, QDir::currentPath());
        QCOMPARE(m.i1->text(), QStringLiteral("Silnik 1 [1/8   200]"));
        QCOMPARE(m.i3->text(), QStringLiteral("Silnik 3 [1/8   200]"));
        // The program holds at most 999 commands: 0 used leaves 999, and the bar runs from 0 to
        // 999.
        QCOMPARE(m.comand_counter->text(), QStringLiteral("Komend: 0 (pozostało 999 )"));
        QCOMPARE(m.ProgramBar->maximum(), 999);
        QCOMPARE(m.ProgramBar->value(), 0);
        QCOMPARE(m.ProgramView->toPlainText(), QString());
        QVERIFY(m.kol->isChecked());
        QCOMPARE(m.kol->text(), QStringLiteral("4 Kolumny"));
        QCOMPARE(m.Label1->text(), QStringLiteral("Transmisja"));
        QCOMPARE(m.Label2->text(), QStringLiteral("Program"));
        // All four input-jump lists start disabled.
        for (QComboBox *list : {m.input_1_line, m.input_1_state, m.input_2_line, m.input_2_state})
            QVERIFY(!list->isEnabled());
        // The lists have 999 line entries numbered from 1, so index 998 shows 999 and index = line
        // − 1.
        QCOMPARE(m.input_1_line->count(), 999);
        QCOMPARE(m.input_2_line->itemText(998), QStringLiteral("999"));
        QCOMPARE(m.input_1_state->itemText(0), QStringLiteral("opadające"));
        QCOMPARE(m.input_1_state->itemText(1), QStringLiteral("narastające"));
        QCOMPARE(m.input_2_text2->text(), QStringLiteral(", jeśli na wejściu 2 pojawi się zbocze"));
        // Positions are fixed pixel coordinates on the 1149 by 732 frameless window, with the
        // close button just right of minimise.
        QCOMPARE(m.MinimalizeButton->geometry(), QRect(1089, 3, 28, 28));
        QCOMPARE(m.CloseButton->geometry(), QRect(1116, 3, 28, 28));
        QCOMPARE(m.Info1->pos(), QPoint(241, 687));
        QCOMPARE(m.Info2->pos(), QPoint(241, 704));
        QCOMPARE(m.Warning1->pos(), QPoint(719, 687));
        QCOMPARE(m.Warning2->pos(), QPoint(719, 704));
        QCOMPARE(m.led_usb->geometry(), QRect(973, 489, 60, 60));
        QCOMPARE(m.led_prog->geometry(), QRect(973, 548, 60, 60));
        QCOMPARE(m.FormCaption->pos(), QPoint(49, 9));
        QCOMPARE(m.Image1->geometry(), QRect(0, 0, 1149, 732));
    }

    // The main window's look comes from its style, not from style sheets
    // (a sheet keeps rules for every control from the start on): the
    // labels' colours, the black panels, a group's strip and the red STOP.
    void startup_mainWindowLook_withoutStyleSheets()
    {
        TFMain &m = f.main();
        // Neither the window nor any of its children may carry a style sheet.
        QVERIFY(m.styleSheet().isEmpty());
        for (const QWidget *w : m.findChildren<QWidget *>())
            QVERIFY2(w->styleSheet().isEmpty(), qPrintable(w->objectName()));
        // The expected text colours, read from each label's palette.
        const std::pair<QWidget *, QColor> colours[] = {
            {m.FormCaption, Qt::white},       {m.i1, QColor(0x18, 0x8e, 0xd6)}, {m.name2, QColor(0x7b, 0x28, 0x2a)},
            {m.name3, QColor(0x6d, 0xb2, 0x31)}, {m.name4, Qt::black},
        };
        for (const auto &[label, colour] : colours)
            QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        QVERIFY(m.Panel1->autoFillBackground());
        QCOMPARE(m.Panel1->palette().color(QPalette::Window), QColor(Qt::black));

        // Takes the first push button whose "group" property is "motor". The pixel two in from its
        // left edge, halfway down, must be the group's strip colour.
        QPushButton *motorCommand = nullptr;
        for (QPushButton *b : m.findChildren<QPushButton *>())
            if (!motorCommand && b->property("group").toString() == QLatin1String("motor"))
                motorCommand = b;
        QVERIFY(motorCommand);
        const QImage strip = motorCommand->grab().toImage();
        QCOMPARE(QColor(strip.pixel(2, strip.height() / 2)), QColor(0x5b, 0x7f, 0xa6));
        // The STOP button is sampled six pixels from its left, halfway down, and red must exceed
        // green there by more than 80.
        const QImage stop = m.StopButton->grab().toImage();
        const QColor middle = stop.pixel(6, stop.height() / 2);
        QVERIFY2(middle.red() > middle.green() + 80, qPrintable(middle.name()));
    }

    void controls_allNamedWithAccessibleNames()
    {
        TFMain &m = f.main();
        // Forty control buttons, and a set of the same size shows that none is listed twice.
        QCOMPARE(m.controlButtons().size(), 40);
        const QList<QPushButton *> buttons = m.controlButtons();
        QSet<QPushButton *> unique(buttons.begin(), buttons.end());
        QCOMPARE(unique.size(), 40);
        const QStringList others = {"StopButton", "PlayProgramButton", "StopProgramButton", "ViewUsbButton",
                                    "WiewIoButton", "ViweMotorButton", "PrintButton", "UpButton", "DownButton",
                                    "CommandClearPos", "MinimalizeButton", "CloseButton"};
        for (const QString &name : others)
            QVERIFY2(m.findChild<QPushButton *>(name), qPrintable(name));
        const QStringList widgets = {"ProgramView", "kol", "name1", "name2", "name3", "name4", "Panel1", "Panel2",
                                     "Panel3", "Panel4", "comand_counter", "ProgramBar", "m1_ch", "m2_ch", "m3_ch",
                                     "i1", "i2", "i3", "input_1_ex", "input_1_text1", "input_1_line",
                                     "input_1_text2", "input_1_state", "input_2_ex", "input_2_text1",
                                     "input_2_line", "input_2_text2", "input_2_state", "led_usb", "led_prog",
                                     "Label1", "Label2", "Warning1", "Warning2", "Info1", "Info2", "FormCaption",
                                     "Image1"};
        for (const QString &name : widgets)
            QVERIFY2(m.findChild<QWidget *>(name), qPrintable(name));
        // Each named button, check box and combo box needs an accessible name. Unnamed widgets and
        // Qt's own "qt_" children are skipped.
        for (QWidget *w : m.findChildren<QWidget *>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            if (qobject_cast<QPushButton *>(w) || qobject_cast<QCheckBox *>(w) || qobject_cast<QComboBox *>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
        QCOMPARE(m.SaveButton->accessibleName(), QStringLiteral("Zapisz"));
        QCOMPARE(m.CloseButton->toolTip(), QStringLiteral("Zamknij"));
        QCOMPARE(m.MinimalizeButton->toolTip(), QStringLiteral("Minimalizuj"));
    }

    void popup_insertItemsInOrderWithCommands()
    {
        TFMain &m = f.main();
        QCOMPARE(m.Usu1->text(), QStringLiteral("Usuń zdarzenie"));
        QCOMPARE(m.Edytujzdarzenie1->text(), QStringLiteral("Edytuj zdarzenie"));
        QCOMPARE(m.Wstawzdarzenie1->title(), QStringLiteral("Wstaw zdarzenie"));
        QStringList items;
        // Separators are written as "-" and items as text=data, where data is the number the item
        // carries. Each item needs an object name, since items such as Koniec1 are looked up by
        // name.
        for (QAction *a : m.Wstawzdarzenie1->actions()) {
            if (a->isSeparator()) {
                items << QStringLiteral("-");
                continue;
            }
            QVERIFY(!a->objectName().isEmpty());
            items << a->text() + QLatin1Char('=') + QString::number(a->data().toInt());
        }
        const QStringList expected = {
            "Skonfiguruj sterownik=17", "Prędkość minimalna=1", "Prędkość maksymalna=2",
            "Przyspieszenie maksymalne=4", "-", "Wyjście enable=5", "Prędkość docelowa=3", "Znajdź pozycję=8",
            "Bazuj=9", "Stop=12", "Hamuj=11", "Czekaj na pozycję=20", "Zeruj licznik pozycji=22", "-",
            "Ustaw wyjścia=15", "Ustaw licznik powtórzeń=13", "Skocz do linii=7", "Skocz jeśli wejście=16",
            "Skocz jeśli licznik powtórzeń=14", "Czekaj=6", "Koniec=10", "-", "Skonfiguruj komunikację=18",
            "Komunikat USB=19"};
        QCOMPARE(items, expected);
    }

    void printProgram_countsAndPlacesCaret()
    {
        TFMain &m = f.main();
        for (int i = 0; i < 5; ++i)
            f.append(CmdWaitMs, ControllerMotor, i);
        // selectedLine 3 puts the caret on block 2, at the block's start with no selection.
        m.edit.selectedLine = 3;
        m.PrintProgram();
        QCOMPARE(m.ProgramView->document()->blockCount(), 5);
        // 5 used leaves 999 − 5 = 994.
        QCOMPARE(m.comand_counter->text(), QStringLiteral("Komend: 5 (pozostało 994 )"));
        QCOMPARE(m.ProgramBar->value(), 5);
        QCOMPARE(m.caretLine(), 2);
        QVERIFY(!m.ProgramView->textCursor().hasSelection());
        QCOMPARE(m.ProgramView->textCursor().positionInBlock(), 0);
    }

    void listing_fullLineFitsWithoutSideScrolling()
    {
        TFMain &m = f.main();
        // A counter jump with 999 gives the longest line, 105 characters.
        f.append(CmdCounterJump, ControllerMotor, 999); // runs to column 105
        m.PrintProgram();
        // Lets the view lay out before the scroll bar's range is read. A maximum of 0 means no
        // side scrolling.
        QApplication::processEvents();
        QCOMPARE(m.ProgramView->document()->firstBlock().text().size(), 105);
        QCOMPARE(m.ProgramView->horizontalScrollBar()->maximum(), 0);
    }

    void kol_switchesLayoutAndHeadings()
    {
        TFMain &m = f.main();
        f.append(CmdVmax, 2, 2500);
        m.PrintProgram();
        const auto firstLine = [&] { return m.ProgramView->document()->firstBlock().text(); };
        // In four columns, v_max for controller 2 starts at column 29.
        QCOMPARE(firstLine().indexOf(QStringLiteral("v_max")), 29);
        QVERIFY(m.name1->isVisible());

        // One column hides the motor headings and panels, and a second click restores four
        // columns.
        m.kol->click();
        QCOMPARE(m.kol->text(), QStringLiteral("1 Kolumna"));
        // In one column, v_max starts at column 5 and the line is 105 characters long.
        QCOMPARE(firstLine().indexOf(QStringLiteral("v_max")), 5);
        for (QWidget *w : {static_cast<QWidget *>(m.name1), static_cast<QWidget *>(m.name4),
                           static_cast<QWidget *>(m.Panel1), static_cast<QWidget *>(m.Panel4)})
            QVERIFY(w->isHidden());
        QCOMPARE(firstLine().size(), 105);

        m.kol->click();
        QCOMPARE(m.kol->text(), QStringLiteral("4 Kolumny"));
        QCOMPARE(firstLine().indexOf(QStringLiteral("v_max")), 29);
        QVERIFY(m.name4->isVisible());
        QVERIFY(m.Panel2->isVisible());
    }

    void pushStatus_keepsLastTwo_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("warning1");
        QTest::addColumn<QString>("warning2");
        // Warning2 holds the newest message and Warning1 the one before it; "..." stays until two
        // messages have come.
        QTest::newRow("first") << QStringList{"A"} << "..." << "A";
        QTest::newRow("second moves the first up") << QStringList{"A", "B"} << "A" << "B";
        QTest::newRow("third") << QStringList{"A", "B", "C"} << "B" << "C";
        // A repeated message is not merged: both lines show it.
        QTest::newRow("same twice") << QStringList{"Brak połączenia z urządzeniem", "Brak połączenia z urządzeniem"}
                                    << "Brak połączenia z urządzeniem" << "Brak połączenia z urządzeniem";
    }
    void pushStatus_keepsLastTwo()
    {
        QFETCH(QStringList, messages);
        QFETCH(QString, warning1);
        QFETCH(QString, warning2);
        for (const QString &message : messages)
            f.main().shell.pushStatus(message);
        QCOMPARE(f.main().Warning1->text(), warning1);
        QCOMPARE(f.main().Warning2->text(), warning2);
    }

    void lamps_showTheirPicture()
    {
        TFMain &m = f.main();
        // setLampPicture stores the name in the "picture" property and loads a 60 by 60 image.
        // Each of the four names must load on a plain label too.
        TFMain::setLampPicture(m.led_usb, QStringLiteral("ID_led_play"));
        QCOMPARE(m.led_usb->property("picture").toString(), QStringLiteral("ID_led_play"));
        TFMain::setLampPicture(m.led_usb, QStringLiteral("ID_led_stop"));
        QCOMPARE(m.led_usb->property("picture").toString(), QStringLiteral("ID_led_stop"));
        for (const char *name : {"ID_led_play", "ID_led_stop", "ID_led_on", "ID_led_off"}) {
            QLabel lamp;
            TFMain::setLampPicture(&lamp, QLatin1String(name));
            QVERIFY2(!lamp.pixmap().isNull(), name);
            QCOMPARE(lamp.pixmap().size(), QSize(60, 60));
        }
    }

    void hideControlButtons_hidesFortyAndDetachesPopup()
    {
        TFMain &m = f.main();
        // Hides the forty control buttons only, while the twelve others stay visible, and detaches
        // the listing's pop-up menu.
        m.shell.hideControlButtons();
        for (QPushButton *b : m.controlButtons())
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
        for (QPushButton *b : {m.StopButton, m.PlayProgramButton, m.StopProgramButton, m.ViewUsbButton,
                               m.WiewIoButton, m.ViweMotorButton, m.PrintButton, m.UpButton, m.DownButton,
                               m.CommandClearPos, m.MinimalizeButton, m.CloseButton})
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
        QVERIFY(!m.isPopupAttached());

        // A context-menu event is sent straight to the viewport; while the menu is detached, it
        // does not appear.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), m.ProgramView->viewport()->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(m.ProgramView->viewport(), &event);
        QVERIFY(!m.Popup->isVisible());

        m.shell.showControlButtons();
        for (QPushButton *b : m.controlButtons())
            QVERIFY2(b->isVisible(), qPrintable(b->objectName()));
        QVERIFY(m.isPopupAttached());
        QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(20, 20), m.ProgramView->viewport()->mapToGlobal(QPoint(20, 20)));
        QCoreApplication::sendEvent(m.ProgramView->viewport(), &again);
        // The check retries until the menu shows, and hiding it afterwards keeps it from staying
        // open into the next test.
        QTRY_VERIFY(m.Popup->isVisible());
        m.Popup->hide();
    }

    void disableWindows_locksEightAndHidesViews()
    {
        TFMain &m = f.main();
        Station &s = *f.station;
        // Makes every window, so the parameter dialog exists to be locked.
        s.windows(); // every window made, the parameter dialog too
        s.main().FLog->show();
        s.main().FPodgladSilniki->show();
        s.main().FPodgladWejscia->show();
        // The transfer lock disables eight windows, which lockedWindows() lists in this order, and
        // hides the three views shown above. FKompilacja and FPass stay enabled.
        m.shell.disableWindows(ShellModel::LockHolder::Transfer);
        const QStringList locked = {"FInfo", "FLog", "FMain", "FParametrLiczbowy", "FPodgladSilniki",
                                    "FPodgladWejscia", "FSterowanie", "FWyjscia"};
        QStringList order;
        for (QWidget *w : m.lockedWindows())
            order << w->objectName();
        QCOMPARE(order, locked);
        for (const QString &name : locked)
            QVERIFY2(!s.window(name)->isEnabled(), qPrintable(name));
        QVERIFY(s.main().FKompilacja->isEnabled());
        QVERIFY(s.main().FPass->isEnabled());
        QVERIFY(s.main().FLog->isHidden());
        QVERIFY(s.main().FPodgladSilniki->isHidden());
        QVERIFY(s.main().FPodgladWejscia->isHidden());

        m.shell.enableWindows(ShellModel::LockHolder::Transfer);
        for (const QString &name : locked)
            QVERIFY2(s.window(name)->isEnabled(), qPrintable(name));
        // Unlocking enables the windows again but does not show the hidden views again.
        QVERIFY(s.main().FLog->isHidden());
    }

    // The windows the operator has not opened do not exist yet; the transfer
    // window, which the transfer reports in, does.
    void startup_makesOnlyTheWindowsInUse()
    {
        // Only FMain exists after start-up.
        QStringList made;
        for (QWidget *w : f.station->windowsMade())
            made << w->objectName();
        QCOMPARE(made, (QStringList{"FMain"}));
    }

    // The transfer window is made when its model first shows it, and shows
    // what the model gathered before; "Sprawdź po zapisie" is remembered
    // before any window exists, so a compile without the window honours it.
    void transferWindow_madeWhenShownWithWhatCameBefore()
    {
        TFMain &m = f.main();
        // All of this is set on the model before the transfer window exists, and made() stays null
        // until present().
        m.transferModel.setCaption(QStringLiteral("Zapis programu"));
        m.transferModel.appendLine(QStringLiteral("Kompilacja..."));
        m.transferModel.appendLine(QStringLiteral("Błąd w linii 3"), LogColour::Red);
        m.transferModel.setBarRange(10);
        m.transferModel.setBarPosition(4);
        m.transferModel.setStopAvailable(true);
        m.transferModel.setVerifyAfterWrite(true);
        QVERIFY(!m.FKompilacja.made());

        // present() makes the window, which then shows everything gathered so far.
        m.transferModel.present();
        TFKompilacja *w = m.FKompilacja.made();
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->FormCaption->text(), QStringLiteral("Zapis programu"));
        QCOMPARE(w->logText(), QStringLiteral("Kompilacja...\nBłąd w linii 3"));
        QCOMPARE(w->KompilujBar->maximum(), 10);
        QCOMPARE(w->KompilujBar->value(), 4);
        QVERIFY(w->StopButton->isEnabled());
        QVERIFY(!w->DownloadButton->isEnabled());
        QVERIFY(w->VerifyCheckBox->isChecked());
        // From then on it follows the model.
        m.transferModel.appendLine(QStringLiteral("Koniec"));
        QVERIFY(w->logText().endsWith(QStringLiteral("\nKoniec")));
        // The window follows the model: setShown(false) hides it.
        m.transferModel.setShown(false);
        QVERIFY(!w->isVisible());

        // The next station starts with the box as this one left it.
        f.stop();
        // A new station keeps the verify choice but makes no transfer window. The choice is then
        // set back to false so later tests start without it.
        f.start();
        QVERIFY(f.main().transferModel.verifyAfterWrite());
        QVERIFY(!f.main().FKompilacja.made());
        f.main().transferModel.setVerifyAfterWrite(false);
    }

    // A window is made when first needed: made during a lock it comes up
    // locked (and hidden), and the unlock reaches it.
    void disableWindows_windowMadeDuringTheLock_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"FSterowanie", "FWyjscia", "FPodgladSilniki", "FPodgladWejscia", "FParametrLiczbowy",
                                 "FInfo", "FLog"})
            QTest::newRow(name) << name;
    }
    void disableWindows_windowMadeDuringTheLock()
    {
        QFETCH(QString, window);
        TFMain &m = f.main();
        // None of the windows already made is the one under test, so it is made for the first time
        // during the lock.
        QVERIFY(!m.otherWindowsMade().contains(nullptr));
        for (QWidget *w : m.otherWindowsMade())
            QVERIFY(w->objectName() != window);
        m.shell.disableWindows(ShellModel::LockHolder::Transfer);
        // Made here, inside the lock, it must come up disabled, hidden and in the locked list.
        QWidget *w = f.station->window(window);
        QVERIFY(w);
        QCOMPARE(w->objectName(), window);
        QVERIFY(!w->isEnabled());
        QVERIFY(w->isHidden());
        QVERIFY(m.lockedWindows().contains(w));
        m.shell.enableWindows(ShellModel::LockHolder::Transfer);
        QVERIFY(w->isEnabled());
    }

    void closeButton_exitSequence_data()
    {
        QTest::addColumn<int>("commands");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("quits");
        // Only the part after the kind is compared below, so these expectations are matched from
        // their caption on.
        const QString first = QStringLiteral("yesno|Koniec programu|Czy chcesz zakończyć działanie ?");
        const QString second = QStringLiteral("yesno|Otwórz plik|Czy chcesz zapisać bieżący program?");
        // No to the exit question ends the sequence: nothing else is asked and nothing quits.
        QTest::newRow("No ends nothing") << 3 << QList<bool>{false} << QStringList{first} << false;
        // Without commands there is nothing to save, so one question is asked and the station
        // quits.
        QTest::newRow("empty listing asks once") << 0 << QList<bool>{true} << QStringList{first} << true;
        const QString saveAs = QStringLiteral("save|Zapisz jako...|Kod programu - Kalvitor KV215 (*.pri)");
        // Saving writes 30 + 10 × 1 = 40 bytes to the path from saveAnswers.
        QTest::newRow("with commands, save") << 1 << QList<bool>{true, true} << QStringList{first, second, saveAs}
                                             << true;
        // Without a save the file never exists, so its size reads 0.
        QTest::newRow("with commands, don't save") << 2 << QList<bool>{true, false} << QStringList{first, second}
                                                   << true;
    }
    void closeButton_exitSequence()
    {
        QFETCH(int, commands);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, quits);
        TFMain &m = f.main();
        for (int i = 0; i < commands; ++i)
            f.append(CmdEnd, ControllerMotor);
        m.PrintProgram();
        for (bool a : answers)
            f.dialogs.yesNoAnswers.push_back(a);
        QTemporaryDir folder;
        const QString savedFile = folder.filePath(QStringLiteral("exit.pri"));
        f.dialogs.saveAnswers.push_back(savedFile);
        // Quitting must hide this window, while staying keeps it shown.
        f.station->main().FKompilacja->show();
        QSignalSpy quit(&m, &TFMain::quitRequested);

        m.CloseButton->click();

        QStringList seen;
        // Each recorded question is cut to its first three pipe-separated fields.
        for (const QString &q : f.dialogs.asked)
            seen << q.section(QLatin1Char('|'), 0, 2);
        QCOMPARE(seen.size(), asked.size());
        // Each question is compared from its caption on with the expected caption and text.
        for (int i = 0; i < asked.size(); ++i)
            QVERIFY2(seen[i].endsWith(asked[i].section(QLatin1Char('|'), 1)), qPrintable(seen[i]));
        QCOMPARE(f.dialogs.lastIcon, Dialogs::Icon::Question);
        QCOMPARE(quit.count(), quits ? 1 : 0);
        QCOMPARE(f.station->main().FKompilacja->isVisible(), !quits);
        QCOMPARE(m.buffer.commandCount(), commands);
        // The file exists only when three questions were asked, holding 30 bytes plus 10 per
        // command; otherwise the size is 0.
        QCOMPARE(QFileInfo(savedFile).size(), asked.size() == 3 ? 30 + 10 * commands : 0);
    }

    void closeButton_saveNotDone_keepsStationOpen()
    {
        // The operator asked to save and the save did not happen (cancelled
        // or failed): the program must not be lost by ending anyway.
        struct NotSaving : TFMain
        {
            using TFMain::TFMain;
            int saves = 0;
            // Counts the calls and reports the save as not done.
            bool saveForExit() override { ++saves; return false; }
        };
        NotSaving m(f.dialogs);
        // The command goes straight into the buffer and is committed, which is enough for the save
        // question to be asked.
        const int at = m.buffer.appendRecord(CmdEnd, ControllerMotor);
        Q_UNUSED(at);
        m.buffer.commitAppend();
        // Yes to exit and yes to save. The save then fails, so the station stays open, and only
        // those two questions were asked.
        f.dialogs.yesNoAnswers = {true, true};
        QSignalSpy quit(&m, &TFMain::quitRequested);
        m.CloseButton->click();
        QCOMPARE(m.saves, 1);
        QCOMPARE(quit.count(), 0);
        QCOMPARE(f.dialogs.asked.size(), 2);
    }

    void closeRequests_otherThanCloseButton_areRefused()
    {
        TFMain &m = f.main();
        // close() is refused and no question is shown: only the close button runs the exit
        // sequence.
        QVERIFY(!m.close());
        QVERIFY(m.isVisible());
        QCloseEvent event;
        QCoreApplication::sendEvent(&m, &event);
        QVERIFY(!event.isAccepted());
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void help_missingFileIsReported()
    {
        TFMain &m = f.main();
        QTemporaryDir elsewhere;
        // Help is looked up as help/KV_215_HELP.hlp below startDirectory. Here the file is absent,
        // so the full path is reported and nothing is opened.
        m.startDirectory = elsewhere.path();
        m.HelpButton->click();
        QCOMPARE(m.Warning2->text(), QStringLiteral("Brak pliku pomocy: ") + elsewhere.path()
                                         + QStringLiteral("/help/KV_215_HELP.hlp"));
        QVERIFY(f.dialogs.openedDocuments.isEmpty());
    }

    void help_opensFileBelowStartDirectory()
    {
        TFMain &m = f.main();
        QTemporaryDir start;
        // An empty file at the expected place is enough for the open to be attempted.
        QVERIFY(QDir(start.path()).mkpath(QStringLiteral("help")));
        QFile file(start.path() + QStringLiteral("/help/KV_215_HELP.hlp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m.startDirectory = start.path();
        m.HelpButton->click();
        QCOMPARE(f.dialogs.openedDocuments, QStringList{file.fileName()});
        QCOMPARE(m.Warning2->text(), QStringLiteral("..."));

        // The dialogs now report that opening failed, and the status line names the file.
        f.dialogs.openDocumentResult = false;
        m.HelpButton->click();
        QCOMPARE(m.Warning2->text(), QStringLiteral("Nie można otworzyć pliku pomocy: ") + file.fileName());
    }

    void drag_leftButtonOnBackgroundMovesWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("moves");
        // A left drag on the background image moves FMain and FLog, a right drag does not, and
        // FPass does not move.
        QTest::newRow("main, left") << "FMain" << int(Qt::LeftButton) << true;
        QTest::newRow("main, right") << "FMain" << int(Qt::RightButton) << false;
        QTest::newRow("log, left") << "FLog" << int(Qt::LeftButton) << true;
        QTest::newRow("password, left") << "FPass" << int(Qt::LeftButton) << false;
    }
    void drag_leftButtonOnBackgroundMovesWindow()
    {
        QFETCH(QString, window);
        QFETCH(int, button);
        QFETCH(bool, moves);
        QWidget *w = f.station->window(window);
        w->show();
        w->move(100, 100);
        auto *image = w->findChild<QWidget *>(QStringLiteral("Image1"));
        QVERIFY(image);
        // Press at (60, 100) on Image1, move by (40, 25) with the button held, then release. The
        // window counts as moved if it has left (100, 100).
        const QPoint start(60, 100);
        const auto b = Qt::MouseButton(button);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(start), QPointF(image->mapToGlobal(start)), b, b,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(image, &press);
        const QPoint to = start + QPoint(40, 25);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(image->mapToGlobal(to)), Qt::NoButton, b,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(image, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(image->mapToGlobal(to)), b,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(image, &release);
        QCOMPARE(w->pos() != QPoint(100, 100), moves);
    }

    void minimalize_minimisesAllVisibleWindows()
    {
        TFMain &m = f.main();
        f.station->main().FLog->show();
        // Minimising the main window also minimises the shown FLog.
        m.MinimalizeButton->click();
        QVERIFY(m.windowState() & Qt::WindowMinimized);
        QVERIFY(f.station->main().FLog->windowState() & Qt::WindowMinimized);
    }
};

KV512_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
