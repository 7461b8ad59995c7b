/*
 * Drives the main window's program editor with simulated clicks, key presses and context-menu
 * events, then checks both the text listing and the stored command records. Each test function
 * gets a fresh StationFixture from init and stops it in cleanup. Helpers find parameter-dialog
 * controls by object name, compute viewport points for listing lines, and fire the last-click
 * timer's timeout at once so a double press can be made or broken without waiting. fiveWithJumps
 * builds a shared five-command program with two jump targets for the renumbering, deletion and
 * selection tests. Expected values are built as text by listingLine and recordText, so a mismatch
 * shows the differing characters or bytes.
 */
#include "TestMain.h"

#include "StationFixture.h"
#include "app/MainEditing.h"
#include "program/Predkoscminimalna.h"
#include "program/ProgramEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <initializer_list>

using namespace kv512;

namespace {

// Builds a record with the type in byte 0 and the motor in byte 1, then writes each listed value
// to parameter slots 1, 2, 3 and so on. Each value is narrowed to uint8_t, so rec(CmdPrintUsb,
// ControllerMotor, {5, 'S', ...}) stores the length 5 in slot 1 and the character codes after it.
CommandRecord rec(std::uint8_t type, std::uint8_t motor, std::initializer_list<int> params = {})
{
    CommandRecord r;
    r.bytes[0] = type;
    r.bytes[1] = motor;
    // Parameter numbering passed to setP starts at 1, not 0.
    int n = 1;
    for (int p : params)
        r.setP(n++, std::uint8_t(p));
    return r;
}

// For commands carrying numeric values: value A, and value B defaulting to 0, so recA(CmdWaitMs,
// ControllerMotor, 250) leaves B at zero while recA(CmdHome, 1, 1000, 250) fills both.
CommandRecord recA(std::uint8_t type, std::uint8_t motor, std::int32_t a, std::int32_t b = 0)
{
    CommandRecord r = rec(type, motor);
    r.setValueA(a);
    r.setValueB(b);
    return r;
}

QString listingLine(int index, const QString &text)
{
    // Rebuilds one listing line: the 1-based index zero-padded to three digits, a colon and a
    // space, then the text, padded with spaces to 105 characters. Index 0 with "end()" gives "001:
    // end()" followed by spaces. leftJustified does not cut longer text.
    return (QStringLiteral("%1: ").arg(index + 1, 3, 10, QLatin1Char('0')) + text).leftJustified(105);
}

QString recordText(const CommandRecord &r)
{
    // Every byte becomes a decimal number and the numbers are joined with spaces, so comparing two
    // such strings compares every byte and a failure prints them all.
    QStringList bytes;
    for (std::uint8_t b : r.bytes)
        bytes << QString::number(b);
    return bytes.join(QLatin1Char(' '));
}

} // namespace

class MainEditingTest : public QObject
{
    Q_OBJECT

    StationFixture f;

    // The one parameter dialog whose group boxes act as the panels for the different commands.
    TFParametrLiczbowy &dialog() { return *f.station->main().FParametrLiczbowy; }

    template<typename T>
    T *inDialog(const char *name)
    {
        // A missing control ends the whole run through qFatal instead of returning null, so
        // callers dereference the result without checking.
        T *w = dialog().findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s in the parameter dialog", name);
        return w;
    }

    void type(const char *field, const QString &text)
    {
        QLineEdit *edit = inDialog<QLineEdit>(field);
        // Clearing first makes the typed text replace any value already in the field; keyClicks
        // then sends each character through the line edit's own key handling.
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    void confirm(const char *button) { QTest::mouseClick(inDialog<QPushButton>(button), Qt::LeftButton); }

    // One entry per text block, so entry i is the listing line of record i.
    QStringList listing() { return f.main().ProgramView->toPlainText().split(QLatin1Char('\n')); }

    // A point inside line `line` of the listing, in viewport coordinates.
    QPoint linePoint(int line)
    {
        QPlainTextEdit *view = f.main().ProgramView;
        QTextCursor cursor(view->document()->findBlockByNumber(line));
        // The cursor rectangle sits at the start of the line; the 40-pixel shift puts the point on
        // the line's text rather than its left edge.
        return view->cursorRect(cursor).center() + QPoint(40, 0);
    }

    void pressLine(int line, Qt::MouseButton button = Qt::LeftButton)
    {
        // Two calls on the same line while the last-click timer is running count as a double
        // press, which the tests use to open the edit panel.
        QTest::mouseClick(f.main().ProgramView->viewport(), button, {}, linePoint(line));
    }

    // A right press on a line, then the menu as the window system asks for it.
    void popupAt(int line)
    {
        QWidget *viewport = f.main().ProgramView->viewport();
        const QPoint at = linePoint(line);
        QTest::mousePress(viewport, Qt::RightButton, {}, at);
        // A simulated right press raises no context-menu event by itself, so one is sent directly
        // to the viewport with the same local point and its global position.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &menu);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
    }

    QAction *insertItem(const char *name)
    {
        // Searches the insert submenu by object name; qFatal ends the run when nothing matches, so
        // control never leaves without a return value.
        for (QAction *a : f.main().Wstawzdarzenie1->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        qFatal("no menu item %s", name);
    }

    QTimer *lastClickTimer() { return f.main().findChild<QTimer *>(QStringLiteral("LastClickTimer")); }
    // Invoking the signal with a direct connection runs its connected slots immediately, ending
    // the double-press window without waiting for the interval.
    void expireLastClickTimer() { QMetaObject::invokeMethod(lastClickTimer(), "timeout", Qt::DirectConnection); }

    void selectMotors(bool m1, bool m2, bool m3)
    {
        // setChecked changes the boxes directly instead of going through label clicks, which
        // toggle.
        f.main().m1_ch->setChecked(m1);
        f.main().m2_ch->setChecked(m2);
        f.main().m3_ch->setChecked(m3);
    }

    // Five commands: two jumps, to lines 3 and 5.
    void fiveWithJumps()
    {
        f.append(CmdWaitMs, ControllerMotor, 1);
        f.append(CmdJumpLine, ControllerMotor, 3);
        f.append(CmdWaitMs, ControllerMotor, 3);
        f.append(CmdWaitMs, ControllerMotor, 4);
        f.append(CmdJumpLine, ControllerMotor, 5);
        // The appends only fill the buffer; the listing shows them once PrintProgram rebuilds it.
        f.main().PrintProgram();
    }

private slots:
    // QtTest calls init and cleanup around every test function, so buffer, dialog and motor
    // selections start fresh each time.
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    void composeEveryCommand_listingAndRecords()
    {
        TFMain &m = f.main();
        m.kol->click(); // one column: every text starts at position 5
        // Clicking the label toggles the motor 1 box; clicking m3_ch next leaves motors 1 and 3
        // ticked.
        QTest::mouseClick(m.i1, Qt::LeftButton);
        m.m3_ch->click();
        QVERIFY(m.m1_ch->isChecked() && !m.m2_ch->isChecked() && m.m3_ch->isChecked());

        auto open = [&](QPushButton *button, const char *panel) {
            QTest::mouseClick(button, Qt::LeftButton);
            QVERIFY2(dialog().isVisible(), panel);
            QVERIFY2(inDialog<QGroupBox>(panel)->isVisible(), panel);
        };
        auto confirmed = [&](const char *button) {
            confirm(button);
            QVERIFY2(dialog().isHidden(), button);
        };

        m.m3_ch->click(); // the driver configuration for motor 1 only
        open(m.CommadnConfigButton, "p_ster");
        // The microstep field shows 8 before anything is typed.
        QCOMPARE(inDialog<QLineEdit>("num_step")->text(), QStringLiteral("8"));
        type("num_step", QStringLiteral("16"));
        type("num_mot", QStringLiteral("400"));
        inDialog<QCheckBox>("Left")->setChecked(true);
        inDialog<QCheckBox>("Right")->setChecked(false);
        confirmed("SetDriverButton");
        QCOMPARE(m.i1->text(), QStringLiteral("Silnik 1 [1/16  400]"));

        open(m.CommadnVminButton, "p_vi");
        // Fields use a decimal comma. Speeds are stored in thousandths: 1,5 becomes 1500 in the
        // expected records, -0,5 becomes -500 and 10 becomes 10000.
        type("num_vmin", QStringLiteral("1,5"));
        confirmed("SetVminButton");

        QTest::mouseClick(m.i3, Qt::LeftButton); // motors 1 and 3
        open(m.CommadnVmaxButton, "p_vx");
        // The oversized 99999 is limited: the listing shows 31234,74 and the records hold
        // 31234740, one record for each of motors 1 and 3.
        type("num_vmax", QStringLiteral("99999"));
        confirmed("SetVmaxButton");
        // Wait-for-motors has no panel; with motors 1 and 3 ticked it writes one controller record
        // with parameters 1, 0, 1, listed as wait_motor(M1; M3).
        QTest::mouseClick(m.CommadnWaitXButton, Qt::LeftButton);
        QTest::mouseClick(m.i3, Qt::LeftButton);
        QVERIFY(!m.m3_ch->isChecked());

        open(m.CommadnAmaxButton, "p_ax");
        type("num_amax", QStringLiteral("10"));
        confirmed("SetAmaxButton");
        open(m.CommadnVdestButton, "p_vt");
        type("num_vdest", QStringLiteral("-0,5"));
        confirmed("SetVdestButton");
        open(m.CommadnXdestButton, "p_xt");
        type("num_xdest", QStringLiteral("-100"));
        confirmed("SetXdestButton");
        open(m.CommadnHomeButton, "p_h");
        type("num_home_v1", QStringLiteral("1"));
        type("num_home_v2", QStringLiteral("0,25"));
        confirmed("SetHomeButton");
        // Brake, stop and clear position open no panel and add their record at once, which the
        // hidden-dialog check after them confirms.
        QTest::mouseClick(m.CommadBreakButton, Qt::LeftButton);
        QTest::mouseClick(m.CommadnStopButton, Qt::LeftButton);
        QTest::mouseClick(m.CommandClearPos, Qt::LeftButton);
        QVERIFY(dialog().isHidden());

        open(m.CommadEnableButton, "p_en");
        inDialog<QCheckBox>("enable")->setChecked(true);
        confirmed("SetEnableButton");
        open(m.CommadnOutButton, "p_out");
        // These three clicks produce two set_out records: output 2 on with parameters 2, 1, and
        // output 8 off with parameters 8, 0, listed as pk1 = off.
        inDialog<QCheckBox>("w2")->click();
        inDialog<QCheckBox>("w2o")->click();
        inDialog<QCheckBox>("w8")->click();
        confirmed("SetOutButton");
        open(m.CommadnCounterButton, "p_lp");
        type("num_count", QStringLiteral("5"));
        confirmed("SetCounterButton");
        open(m.CommadnJumpButton, "p_jl");
        type("num_line", QStringLiteral("3"));
        confirmed("SetJumpLineButton");
        open(m.CommadnJumpInputButton, "p_ji");
        type("num_line_in", QStringLiteral("2"));
        inDialog<QComboBox>("input")->setCurrentIndex(2);
        inDialog<QCheckBox>("in_ch")->setChecked(true);
        confirmed("SetJumpInputButton");
        open(m.CommadnJumpCounterButton, "p_jp");
        type("num_jump_line", QStringLiteral("4"));
        confirmed("SetJumpCounterButton");
        open(m.CommadnWaitButton, "p_w");
        type("num_wait", QStringLiteral("250"));
        confirmed("SetWaitButton");
        open(m.CommadnUsbButton, "p_usb");
        inDialog<QCheckBox>("usb")->setChecked(true);
        confirmed("SetUsbButton");
        open(m.CommadnMessageButton, "p_kom");
        // The message is stored as its length 5 followed by its characters, and the listing
        // appends that length after the text.
        type("num_kom", QStringLiteral("Start"));
        confirmed("SetMessageButton");
        QTest::mouseClick(m.CommadnEndButton, Qt::LeftButton);

        const QStringList texts = {
            "drv(M1; 1/16; 400; 1; 0)", "v_min(M1; 1,50)", "v_max(M1; 31234,74)", "v_max(M3; 31234,74)",
            "wait_motor(M1; M3)", "a_max(M1; 10,00)", "v_dest(M1; -0,50)", "go_to(M1; -100)",
            "home(M1; 1,00; 0,25)", "brake(M1)", "stop(M1)", "clear_motor(M1)", "enable(on)",
            "set_out(out2 = on)", "set_out(pk1 = off)", "counter(5)", "jump_line(3)", "if(in3 = on) jump_line(2)",
            "if(counter>0) jump_line(4)", "wait_ms(250)", "set_USB(on)", "print_USB(Start,5)", "end()"};
        const QStringList lines = listing();
        QCOMPARE(lines.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(lines[i], listingLine(i, texts[i]));
        // 23 commands used and 976 left, which makes 999 in all, the limit the capacity test
        // reaches.
        QCOMPARE(m.comand_counter->text(), QStringLiteral("Komend: 23 (pozostało 976 )"));

        const CommandRecord expected[] = {
            rec(CmdDriver, 1, {1, 0, 0, 16, 0, 0, 1, 144}),
            recA(CmdVmin, 1, 1500),
            recA(CmdVmax, 1, 31234740),
            recA(CmdVmax, 3, 31234740),
            rec(CmdWaitMotor, ControllerMotor, {1, 0, 1}),
            recA(CmdAmax, 1, 10000),
            recA(CmdVdest, 1, -500),
            recA(CmdGoTo, 1, -100),
            recA(CmdHome, 1, 1000, 250),
            rec(CmdBrake, 1),
            rec(CmdStop, 1),
            rec(CmdClearMotor, ControllerMotor, {1, 0, 0}),
            rec(CmdEnable, ControllerMotor, {1}),
            rec(CmdSetOut, ControllerMotor, {2, 1}),
            rec(CmdSetOut, ControllerMotor, {8, 0}),
            recA(CmdCounter, ControllerMotor, 5),
            recA(CmdJumpLine, ControllerMotor, 3),
            rec(CmdInputJump, ControllerMotor, {0, 0, 0, 2, 3, 1}),
            recA(CmdCounterJump, ControllerMotor, 4),
            recA(CmdWaitMs, ControllerMotor, 250),
            rec(CmdSetUsb, ControllerMotor, {1}),
            rec(CmdPrintUsb, ControllerMotor, {5, 'S', 't', 'a', 'r', 't'}),
            rec(CmdEnd, ControllerMotor),
        };
        // 23 records yield 21 types because v_max and set_out each appear twice.
        QCOMPARE(m.buffer.commandCount(), int(std::size(expected)));
        QSet<int> types;
        for (int i = 0; i < m.buffer.commandCount(); ++i) {
            QCOMPARE(recordText(m.buffer.record(i)), recordText(expected[i]));
            types.insert(m.buffer.record(i).type());
        }
        QCOMPARE(types.size(), 21); // types 1 to 20 and 22
        QVERIFY(!types.contains(CmdEditOneOutput));
    }

    void openingPanel_typingReplacesTheOldValue()
    {
        TFMain &m = f.main();
        // Fetched once; the same line edit is reused on every opening of the wait panel.
        QLineEdit *wait = inDialog<QLineEdit>("num_wait");
        for (const char *typed : {"250", "500"}) {
            QTest::mouseClick(m.CommadnWaitButton, Qt::LeftButton);
            // Opening the panel moves focus to the value field, so typing and Return need no extra
            // click.
            QCOMPARE(dialog().focusWidget(), wait);
            QTest::keyClicks(wait, QLatin1String(typed));
            QTest::keyClick(wait, Qt::Key_Return);
            QVERIFY(dialog().isHidden());
        }
        // The second round stores 500, not 250500, so the earlier entry did not stay in the field.
        QCOMPARE(m.buffer.readValueA(0), 250);
        QCOMPARE(m.buffer.readValueA(1), 500);

        // Edit fills the field from the record, and typing replaces that too.
        expireLastClickTimer();
        pressLine(0);
        pressLine(0);
        // Edit opens with the stored value selected, so typing 75 replaces it instead of appending
        // to it.
        QCOMPARE(wait->selectedText(), QStringLiteral("250"));
        QTest::keyClicks(wait, QStringLiteral("75"));
        QTest::keyClick(wait, Qt::Key_Return);
        QCOMPARE(m.buffer.readValueA(0), 75);
        QCOMPARE(m.buffer.commandCount(), 2);
    }

    void insertFromPopup_atPressedLine_renumbersJumps()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        // The right press moves the caret to line index 2, which becomes the insertion point.
        popupAt(2);
        QCOMPARE(m.caretLine(), 2);
        QVERIFY(m.Popup->isVisible());
        insertItem("SkoczDoLinii1")->trigger();
        m.Popup->hide();
        QVERIFY(inDialog<QGroupBox>("p_jl")->isVisible());
        type("num_line", QStringLiteral("4"));
        confirm("SetJumpLineButton");

        QCOMPARE(m.buffer.commandCount(), 6);
        QCOMPARE(m.buffer.record(2).type(), CmdJumpLine);
        QCOMPARE(m.buffer.readValueA(2), 5); // line 4 moved to 5
        QCOMPARE(m.buffer.readValueA(1), 4); // the jump to line 3 follows it too
        QCOMPARE(m.buffer.readValueA(5), 6);
        // Without the one-column setting the text sits further right, so the trimmed line is
        // compared with the padding between number and text.
        QCOMPARE(listing()[2].trimmed(), QStringLiteral("003:") + QString(72, QLatin1Char(' '))
                                             + QStringLiteral(" jump_line(5)"));
        QCOMPARE(m.caretLine(), 2); // on the inserted line
    }

    void insertFromPopup_immediateCommandAndPerMotorPanel()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        // Only motor 2 is ticked, so the inserted stop is written for motor 2.
        selectMotors(false, true, false);
        popupAt(1);
        insertItem("Stop1")->trigger();
        m.Popup->hide();
        QCOMPARE(m.buffer.commandCount(), 6);
        QCOMPARE(m.buffer.record(1).type(), CmdStop); // a stop has no parameters to write
        QCOMPARE(m.buffer.record(1).motor(), 2);
        QCOMPARE(m.buffer.readValueA(2), 4); // the jump to line 3, now on line 3

        // With no motor ticked a per-motor item still opens its panel, and
        // confirming adds nothing.
        selectMotors(false, false, false);
        popupAt(0);
        insertItem("PredkoscMaksymalna1")->trigger();
        m.Popup->hide();
        QVERIFY(inDialog<QGroupBox>("p_vx")->isVisible());
        type("num_vmax", QStringLiteral("2"));
        confirm("SetVmaxButton");
        QCOMPARE(m.buffer.commandCount(), 6);
    }

    void deleteLine_asksWhenJumpedTo_data()
    {
        // Four cases: deletion by the Delete key or the menu item, each answered No and Yes.
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Delete key, No") << true << false;
        QTest::newRow("Delete key, Yes") << true << true;
        QTest::newRow("menu, No") << false << false;
        QTest::newRow("menu, Yes") << false << true;
    }
    void deleteLine_asksWhenJumpedTo()
    {
        QFETCH(bool, byKey);
        QFETCH(bool, answer);
        TFMain &m = f.main();
        fiveWithJumps();
        // The fake dialog returns this queued answer to the next yes/no question.
        f.dialogs.yesNoAnswers = {answer};
        if (byKey) {
            pressLine(2);
            QTest::keyClick(m.ProgramView, Qt::Key_Delete);
        } else {
            popupAt(2);
            m.Usu1->trigger();
            m.Popup->hide();
        }
        // Exactly one question is asked, with the title and the editor's fixed delete question.
        QCOMPARE(f.dialogs.asked, QStringList{QStringLiteral("yesno|Usuwanie linii|") + ProgramEditor::deleteQuestion()});
        QCOMPARE(f.dialogs.lastIcon, Dialogs::Icon::Exclamation);
        if (!answer) {
            // A No answer leaves buffer and listing at five lines.
            QCOMPARE(m.buffer.commandCount(), 5);
            QCOMPARE(listing().size(), 5);
            return;
        }
        QCOMPARE(m.buffer.commandCount(), 4);
        QCOMPARE(listing().size(), 4);
        QCOMPARE(m.buffer.readValueA(1), 2); // the jump to the deleted line goes to the line before
        QCOMPARE(m.buffer.readValueA(3), 4);
        QCOMPARE(m.buffer.readValueA(2), 4); // a wait keeps its value
    }

    void deleteKey_lineNobodyJumpsTo_goesWithoutQuestion()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        pressLine(3);
        QTest::keyClick(m.ProgramView, Qt::Key_Delete);
        QVERIFY(f.dialogs.asked.isEmpty());
        QCOMPARE(m.buffer.commandCount(), 4);
        QCOMPARE(m.buffer.readValueA(3), 4);

        // A held key repeats; only letting it go deletes.
        QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(m.ProgramView, &repeated);
        QCOMPARE(m.buffer.commandCount(), 4);
    }

    void press_selectsWholeLineAndSetsSelectedLine()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        pressLine(3);
        // A single press selects the whole line and sets selectedLine, opens no panel, and starts
        // a 200 ms single-shot timer that marks the double-press window.
        QCOMPARE(m.edit.selectedLine, 3);
        const QTextCursor cursor = m.ProgramView->textCursor();
        QCOMPARE(cursor.selectedText(), listing()[3]);
        QCOMPARE(cursor.blockNumber(), 3);
        QVERIFY(lastClickTimer()->isActive());
        QVERIFY(lastClickTimer()->isSingleShot());
        QCOMPARE(lastClickTimer()->interval(), 200);
        QVERIFY(dialog().isHidden());

        // Releasing an arrow key selects the caret's new line, selectedLine stays.
        m.ProgramView->setFocus();
        QTest::keyClick(m.ProgramView, Qt::Key_Down);
        QCOMPARE(m.ProgramView->textCursor().selectedText(), listing()[4]);
        QTest::keyClick(m.ProgramView, Qt::Key_Up);
        QTest::keyClick(m.ProgramView, Qt::Key_Up);
        QCOMPARE(m.ProgramView->textCursor().selectedText(), listing()[2]);
        // Only presses set selectedLine; arrow keys move the selection alone.
        QCOMPARE(m.edit.selectedLine, 3);
    }

    void doublePress_opensEditOnlyWithinTimer()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        pressLine(2);
        pressLine(2);
        QVERIFY(dialog().isVisible());
        QVERIFY(inDialog<QGroupBox>("p_w")->isVisible());
        // The wait at index 2 holds 3, and the panel opens showing that value in edit mode.
        QCOMPARE(inDialog<QLineEdit>("num_wait")->text(), QStringLiteral("3"));
        QCOMPARE(m.edit.mode, EditMode::Edit);
        QCOMPARE(m.edit.selectedLine, 2);
        type("num_wait", QStringLiteral("70"));
        confirm("SetWaitButton");
        QCOMPARE(m.buffer.readValueA(2), 70);
        // Edit mode replaces the record's value in place and adds no record.
        QCOMPARE(m.buffer.commandCount(), 5);

        // A press after the timer ran out is a first press again.
        expireLastClickTimer();
        QVERIFY(!lastClickTimer()->isActive());
        // Each press here follows an expired window, so neither opens the panel, yet the press
        // still sets selectedLine.
        pressLine(1);
        QVERIFY(dialog().isHidden());
        expireLastClickTimer();
        pressLine(1);
        QVERIFY(dialog().isHidden());
        QCOMPARE(m.edit.selectedLine, 1);

        // The window system's double click is a second press as well.
        expireLastClickTimer();
        QTest::mousePress(m.ProgramView->viewport(), Qt::LeftButton, {}, linePoint(1));
        QTest::mouseRelease(m.ProgramView->viewport(), Qt::LeftButton, {}, linePoint(1));
        QTest::mouseDClick(m.ProgramView->viewport(), Qt::LeftButton, {}, linePoint(1));
        QVERIFY(inDialog<QGroupBox>("p_jl")->isVisible());
        QCOMPARE(inDialog<QLineEdit>("num_line")->text(), QStringLiteral("3"));
        QCOMPARE(m.ProgramView->textCursor().selectedText(), listing()[1]);
    }

    void editFromPopup_opensPanelOfTheLine()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        popupAt(4);
        m.Edytujzdarzenie1->trigger();
        m.Popup->hide();
        QVERIFY(inDialog<QGroupBox>("p_jl")->isVisible());
        QCOMPARE(inDialog<QLineEdit>("num_line")->text(), QStringLiteral("5"));
        QCOMPARE(m.edit.selectedLine, 4);
    }

    void upDown_moveAndSelect_endsDoNothing()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        // A copy of the whole buffer, compared with operator== to show nothing changed.
        const ProgramBuffer before = m.buffer;

        pressLine(0);
        // Up on the first line and Down on the last line change nothing.
        QTest::mouseClick(m.UpButton, Qt::LeftButton);
        QVERIFY(m.buffer == before);
        pressLine(4);
        QTest::mouseClick(m.DownButton, Qt::LeftButton);
        QVERIFY(m.buffer == before);

        pressLine(1);
        // Down swaps the jump at index 1 with the wait below; the jump's target stays 3, so moves
        // do not renumber.
        QTest::mouseClick(m.DownButton, Qt::LeftButton);
        QCOMPARE(m.buffer.record(2).type(), CmdJumpLine);
        QCOMPARE(m.buffer.readValueA(2), 3); // moving keeps the target line number
        QCOMPARE(m.ProgramView->textCursor().selectedText(), listing()[2]);
        QTest::mouseClick(m.UpButton, Qt::LeftButton);
        // Two Ups carry the jump to the top; the selection and caret follow it.
        QTest::mouseClick(m.UpButton, Qt::LeftButton);
        QCOMPARE(m.buffer.record(0).type(), CmdJumpLine);
        QCOMPARE(m.ProgramView->textCursor().selectedText(), listing()[0]);
        QCOMPARE(m.caretLine(), 0);
    }

    void perMotorButtons_withoutMotor_doNothing()
    {
        TFMain &m = f.main();
        selectMotors(false, false, false);
        // All eleven per-motor buttons, whether they open a panel or add a record directly.
        for (QPushButton *b : {m.CommadnConfigButton, m.CommadnVminButton, m.CommadnVmaxButton, m.CommadnAmaxButton,
                               m.CommadnVdestButton, m.CommadnXdestButton, m.CommadnHomeButton, m.CommadBreakButton,
                               m.CommadnStopButton, m.CommadnWaitXButton, m.CommandClearPos}) {
            QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY2(dialog().isHidden(), qPrintable(b->objectName()));
            // The count is checked after every click, so any button adding a record fails on the
            // spot.
            QCOMPARE(m.buffer.commandCount(), 0);
        }
        QCOMPARE(m.Warning2->text(), QStringLiteral("..."));
        QTest::mouseClick(m.CommadnWaitButton, Qt::LeftButton); // a controller command opens
        QVERIFY(dialog().isVisible());
    }

    void capacity_refusalShownInStatusLine()
    {
        TFMain &m = f.main();
        // 998 waits leave room for one more record under the limit of 999.
        for (int i = 0; i < 998; ++i)
            f.append(CmdWaitMs, ControllerMotor, i);
        m.PrintProgram();
        // The earlier status message, used to show where the refusal text goes.
        m.shell.pushStatus(QStringLiteral("poprzedni"));
        selectMotors(true, true, false);

        QTest::mouseClick(m.CommadnWaitXButton, Qt::LeftButton); // 2 + 998 motors do not fit
        QCOMPARE(m.buffer.commandCount(), 998);
        QCOMPARE(m.Warning2->text(), ProgramEditor::CapacityMessage);
        // The refusal goes to Warning2 while the earlier message moves to Warning1.
        QCOMPARE(m.Warning1->text(), QStringLiteral("poprzedni"));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Przekroczono licznik programu"));

        // End fills the 999th and last place.
        QTest::mouseClick(m.CommadnEndButton, Qt::LeftButton);
        QCOMPARE(m.buffer.commandCount(), 999);
        QCOMPARE(listing().size(), 999);
        QTest::mouseClick(m.CommadnWaitButton, Qt::LeftButton);
        QVERIFY(dialog().isHidden());
        // With the buffer full even the wait panel is refused, and the repeated message now fills
        // both status lines.
        QCOMPARE(m.Warning1->text(), QStringLiteral("Przekroczono licznik programu"));
        QCOMPARE(m.Warning2->text(), QStringLiteral("Przekroczono licznik programu"));
        QTest::mouseClick(m.CommadnEndButton, Qt::LeftButton);
        // A second End at the limit is refused as well.
        QCOMPARE(m.buffer.commandCount(), 999);
    }

    void motorLabels_toggleTheirBoxes()
    {
        TFMain &m = f.main();
        QVERIFY(!m.m2_ch->isChecked());
        // A left click on a motor label toggles only that motor's box.
        QTest::mouseClick(m.i2, Qt::LeftButton);
        QVERIFY(m.m2_ch->isChecked());
        QVERIFY(!m.m1_ch->isChecked());
        QVERIFY(!m.m3_ch->isChecked());
        QTest::mouseClick(m.i2, Qt::LeftButton);
        QVERIFY(!m.m2_ch->isChecked());
        // A right click on a label leaves its box unchanged.
        QTest::mouseClick(m.i1, Qt::RightButton);
        QVERIFY(!m.m1_ch->isChecked());

        // The input-jump texts leave the motor boxes alone.
        m.input_1_ex->click();
        // These labels belong to the input-jump rows, not to the motor boxes.
        QTest::mouseClick(m.input_1_text1, Qt::LeftButton);
        QTest::mouseClick(m.input_2_text2, Qt::LeftButton);
        QVERIFY(!m.m1_ch->isChecked());
    }

    void inputJump_lineListClampsToCount()
    {
        TFMain &m = f.main();
        for (int i = 0; i < 10; ++i)
            f.append(CmdWaitMs, ControllerMotor, i);
        m.PrintProgram();
        // The line list stays disabled until its input jump is switched on.
        QVERIFY(!m.input_1_line->isEnabled());

        m.input_1_ex->click();
        QVERIFY(m.buffer.inputJump(1).enabled());
        for (QWidget *w : {static_cast<QWidget *>(m.input_1_text1), static_cast<QWidget *>(m.input_1_line),
                           static_cast<QWidget *>(m.input_1_text2), static_cast<QWidget *>(m.input_1_state)})
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        QVERIFY(!m.input_2_line->isEnabled());

        // The operator picks line 50 from the open list.
        m.input_1_line->showPopup();
        QAbstractItemView *view = m.input_1_line->view();
        view->setCurrentIndex(view->model()->index(49, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(m.input_1_line->currentIndex(), 9);
        QCOMPARE(m.input_1_line->currentText(), QStringLiteral("10"));
        QCOMPARE(m.buffer.inputJump(1).line(), 10);

        m.input_1_line->setCurrentIndex(3);
        QCOMPARE(m.buffer.inputJump(1).line(), 4);
        m.input_1_state->setCurrentIndex(1);
        QCOMPARE(m.buffer.inputJump(1).edge(), 1);
        // Changing input 1's edge does not touch input 2.
        QCOMPARE(m.buffer.inputJump(2).edge(), 0);

        // Inserting above the target moves it, and the list follows.
        pressLine(1);
        // A button adds at the end of the program, so no target moves.
        QTest::mouseClick(m.CommadnEndButton, Qt::LeftButton); // appends: no renumbering
        QCOMPARE(m.buffer.inputJump(1).line(), 4);
        popupAt(1);
        insertItem("Koniec1")->trigger();
        m.Popup->hide();
        QCOMPARE(m.buffer.inputJump(1).line(), 5);
        QCOMPARE(m.input_1_line->currentIndex(), 4);

        m.input_1_ex->click();
        QVERIFY(!m.buffer.inputJump(1).enabled());
        QVERIFY(!m.input_1_line->isEnabled());
        QVERIFY(!m.input_1_text2->isEnabled());
        QCOMPARE(m.buffer.inputJump(1).line(), 5);
    }

    void inputJump_emptyProgramStoresNoLine()
    {
        TFMain &m = f.main();
        m.input_2_ex->click();
        m.input_2_line->setCurrentIndex(4);
        QCOMPARE(m.input_2_line->currentIndex(), -1);
        QCOMPARE(m.buffer.inputJump(2).line(), 0);
        QVERIFY(m.buffer.inputJump(2).enabled());
    }

    void hiddenControls_popupCannotEdit()
    {
        TFMain &m = f.main();
        fiveWithJumps();
        pressLine(2);
        expireLastClickTimer();
        // Hiding the control buttons blocks every popup action below.
        m.shell.hideControlButtons();

        popupAt(2);
        // The popup does not open while the buttons are hidden.
        QVERIFY(!m.Popup->isVisible());
        // Even an item reached some other way does nothing while detached.
        m.Usu1->trigger();
        insertItem("Koniec1")->trigger();
        insertItem("Czekaj1")->trigger();
        m.Edytujzdarzenie1->trigger();
        QCOMPARE(m.buffer.commandCount(), 5);
        QVERIFY(dialog().isHidden());
        QVERIFY(f.dialogs.asked.isEmpty());

        // Showing the buttons again restores the popup, and an insert at index 3 works.
        m.shell.showControlButtons();
        popupAt(3);
        QVERIFY(m.Popup->isVisible());
        insertItem("Koniec1")->trigger();
        m.Popup->hide();
        QCOMPARE(m.buffer.commandCount(), 6);
        QCOMPARE(m.buffer.record(3).type(), CmdEnd);
    }
};

// Because the Q_OBJECT class is declared in this .cpp file, moc output for it is included after
// the macro.
KV512_TEST_MAIN(MainEditingTest)
#include "tst_mainediting.moc"
