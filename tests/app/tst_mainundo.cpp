// Undo and redo of program edits in the main window: the keys and the
// pop-up menu items, the caret, the save question, the fresh history after
// New and Open, the rule while the indexer runs its program, and the
// parameter dialog's open panel.
#include "TestMain.h"

#include "StationFixture.h"
#include "app/MainEditing.h"
#include "app/MainFiles.h"
#include "files/FileCommands.h"
#include "files/ProgramFile.h"
#include "program/Listing.h"
#include "program/Predkoscminimalna.h"
#include "program/ProgramHistory.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

using namespace kv512;

namespace {

// The edits whose undo and redo are checked. run() performs each one on the six-command program
// from openSix(), and each data row names one of them.
enum class Edit { AppendButton, InsertFromMenu, EditInDialog, DeleteKey, MoveUp, MoveDown, InputJumpBox, InputJumpLine };
// Ctrl+Z undoes, while Ctrl+Y and Ctrl+Shift+Z both redo, so the data rows spread the redo key
// between the two.
enum class Key { CtrlZ, CtrlY, CtrlShiftZ };

// Builds the listing afresh from the buffer and the window's current layout, one line per command
// joined by newlines. It is compared with the text the view holds after its updates from edits,
// undos and redos.
QString rebuiltListing(const TFMain &m)
{
    QStringList lines;
    for (const ListingLine &line : Listing::build(m.buffer, m.listingLayout()))
        lines << line.text;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Key)

class MainUndoTest : public QObject
{
    Q_OBJECT

    StationFixture f;

    TFMain &main() { return f.main(); }
    MainEditing &editing() { return *main().editing; }
    // The parameter dialog, reached through the station's main window. EditInDialog and the panel
    // tests type into its fields, found by object name.
    TFParametrLiczbowy &dialog() { return *f.station->main().FParametrLiczbowy; }

    // Six commands, a jump to line 5, as if just opened.
    void openSix()
    {
        f.append(CmdWaitMs, ControllerMotor, 1);
        f.append(CmdJumpLine, ControllerMotor, 5);
        f.append(CmdWaitMs, ControllerMotor, 3);
        f.append(CmdVmax, 2, 2500);
        f.append(CmdWaitMs, ControllerMotor, 5);
        f.append(CmdGoTo, 1, -100);
        main().PrintProgram();
        // Restarting the history after printing leaves nothing to undo, so the first Ctrl+Z in a
        // test can only reach the edit under test and never the setup.
        editing().restartHistory();
    }

    // Takes a zero-based block number, so program line n is block n − 1. The cursor sits at the
    // block's start with no selection, and that is the line the menu items and the Delete key act
    // on.
    void placeCaret(int line)
    {
        QTextCursor cursor(main().ProgramView->document()->findBlockByNumber(line));
        main().ProgramView->setTextCursor(cursor);
    }

    void press(Key key)
    {
        // Keys go to the listing itself, so the shortcuts must work while it has focus and not
        // only through the menu actions.
        QWidget *target = main().ProgramView;
        switch (key) {
        case Key::CtrlZ: QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier); break;
        case Key::CtrlY: QTest::keyClick(target, Qt::Key_Y, Qt::ControlModifier); break;
        case Key::CtrlShiftZ: QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); break;
        }
    }

    void run(Edit edit)
    {
        TFMain &m = main();
        switch (edit) {
        case Edit::AppendButton:
            m.CommadnEndButton->click();
            break;
        case Edit::InsertFromMenu:
            placeCaret(2);
            for (QAction *a : m.Wstawzdarzenie1->actions())
                if (a->objectName() == QLatin1String("Koniec1"))
                    a->trigger();
            break;
        case Edit::EditInDialog:
            placeCaret(3);
            m.Edytujzdarzenie1->trigger();
            // The value is typed with a decimal comma and confirmed with the panel's button. The
            // test then expects a changed buffer and a hidden dialog.
            dialog().findChild<QLineEdit *>(QStringLiteral("num_vmax"))->setText(QStringLiteral("7,5"));
            dialog().findChild<QPushButton *>(QStringLiteral("SetVmaxButton"))->click();
            break;
        case Edit::DeleteKey:
            placeCaret(2);
            QTest::keyClick(m.ProgramView, Qt::Key_Delete);
            break;
        case Edit::MoveUp:
            // Block 4 is wait_ms(5). Moving it up takes it above v_max, and the row expects the
            // caret on block 3 after both undo and redo.
            placeCaret(4);
            m.UpButton->click();
            break;
        case Edit::MoveDown:
            // The first line can only move down. The row expects the caret back on block 0 after
            // undo and redo.
            placeCaret(0);
            m.DownButton->click();
            break;
        case Edit::InputJumpBox:
            // Toggles input 2's jump. That setting lives in the buffer, since the test sees the
            // buffer change, and these rows keep the caret where the edit left it.
            m.input_2_ex->click();
            break;
        case Edit::InputJumpLine:
            m.input_1_line->setCurrentIndex(4);
            break;
        }
    }

    // What stands before the edit that is undone.
    void prepare(Edit edit)
    {
        if (edit == Edit::InputJumpLine) {
            main().input_1_ex->click();
            main().input_1_line->setCurrentIndex(3);
            editing().restartHistory();
        }
    }

private slots:
    void init()
    {
        f.start();
        // Window shortcuts fire only in the active window. The wait fails the test at once if
        // activation does not happen.
        QApplication::setActiveWindow(&main());
        QVERIFY(QTest::qWaitForWindowActive(&main()));
    }
    void cleanup() { f.stop(); }

    void eachEdit_undoneAndRedoneByTheKeys_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("undoCaret"); // -1: the caret stays where it was
        QTest::addColumn<int>("redoCaret");
        QTest::addColumn<Key>("redoKey");
        // Appending to six lines puts the caret on the new block 6. Undo puts it back on block 5,
        // the last remaining line.
        QTest::newRow("append, Ctrl+Y") << Edit::AppendButton << 5 << 6 << Key::CtrlY;
        QTest::newRow("insert from the menu, Ctrl+Shift+Z") << Edit::InsertFromMenu << 2 << 2 << Key::CtrlShiftZ;
        QTest::newRow("edit in the dialog") << Edit::EditInDialog << 3 << 3 << Key::CtrlY;
        QTest::newRow("Delete key, jump renumbered") << Edit::DeleteKey << 2 << 2 << Key::CtrlY;
        QTest::newRow("move up") << Edit::MoveUp << 3 << 3 << Key::CtrlShiftZ;
        QTest::newRow("move down") << Edit::MoveDown << 0 << 0 << Key::CtrlY;
        QTest::newRow("input jump box") << Edit::InputJumpBox << -1 << -1 << Key::CtrlY;
        QTest::newRow("input jump line") << Edit::InputJumpLine << -1 << -1 << Key::CtrlShiftZ;
    }
    void eachEdit_undoneAndRedoneByTheKeys()
    {
        QFETCH(Edit, edit);
        QFETCH(int, undoCaret);
        QFETCH(int, redoCaret);
        QFETCH(Key, redoKey);
        TFMain &m = main();
        openSix();
        prepare(edit);
        // Copies taken before the edit: undo must give back exactly this buffer and this text.
        const ProgramBuffer before = m.buffer;
        const QString listingBefore = m.ProgramView->toPlainText();

        run(edit);
        const ProgramBuffer after = m.buffer;
        // Shows the edit really changed something; otherwise the undo checks below would pass
        // without undoing anything.
        QVERIFY(!(after == before));
        // Each edit here must leave the parameter dialog closed, so the keys that follow reach the
        // listing.
        QVERIFY(dialog().isHidden());
        // Kept for the rows with −1, whose caret must not move on undo or redo.
        const int caretAfterEdit = m.caretLine();

        press(Key::CtrlZ);
        QVERIFY(m.buffer == before);
        QCOMPARE(m.ProgramView->toPlainText(), listingBefore);
        QCOMPARE(m.caretLine(), undoCaret < 0 ? caretAfterEdit : undoCaret);
        // The counter must follow the undone command count, not only the listing.
        QCOMPARE(m.comand_counter->text(), Listing::counterText(before.commandCount()));
        // The input-jump controls show the settings again.
        QCOMPARE(m.input_1_ex->isChecked(), before.inputJump(1).enabled());
        QCOMPARE(m.input_2_ex->isChecked(), before.inputJump(2).enabled());
        QCOMPARE(m.input_1_line->currentIndex(), before.inputJump(1).line() - 1);

        press(redoKey);
        QVERIFY(m.buffer == after);
        // After redo the view is compared with a full rebuild of the redone buffer.
        QCOMPARE(m.ProgramView->toPlainText(), rebuiltListing(m));
        QCOMPARE(m.caretLine(), redoCaret < 0 ? caretAfterEdit : redoCaret);
        QCOMPARE(m.input_2_ex->isChecked(), after.inputJump(2).enabled());
        QCOMPARE(m.input_1_line->currentIndex(), after.inputJump(1).line() - 1);
    }

    void menuItems_comeLastAndFollowTheHistory()
    {
        TFMain &m = main();
        const QList<QAction *> items = m.Popup->actions();
        QAction *undo = editing().undoAction();
        QAction *redo = editing().redoAction();
        // The existing items keep their places; Cofnij and Ponów come after them.
        QCOMPARE(items.indexOf(m.Usu1), 0);
        QCOMPARE(items.indexOf(m.Wstawzdarzenie1->menuAction()), 1);
        QCOMPARE(items.indexOf(m.Edytujzdarzenie1), 2);
        // "Podgląd programu" comes last, after its own separator.
        QCOMPARE(items.indexOf(undo), items.size() - 4);
        QCOMPARE(items.indexOf(redo), items.size() - 3);
        QVERIFY(items[items.size() - 2]->isSeparator());
        QCOMPARE(items.last()->text(), QStringLiteral("Podgląd programu"));
        QCOMPARE(undo->text(), QStringLiteral("Cofnij"));
        QCOMPARE(redo->text(), QStringLiteral("Ponów"));

        // The fixture starts empty with a fresh history, so both items are disabled. Each step
        // below shows them following what can be undone and redone.
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        m.CommadnEndButton->click();
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        undo->trigger();
        // Undoing the one append empties the program again.
        QCOMPARE(m.buffer.commandCount(), 0);
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
        redo->trigger();
        QCOMPARE(m.buffer.commandCount(), 1);
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
    }

    // The station has no changed flag of its own: the exit and New questions
    // ask whenever the listing holds a command, after an undo as after an edit.
    void afterUndo_theSaveQuestionsAsk_data()
    {
        QTest::addColumn<int>("appended");
        QTest::addColumn<bool>("asked");
        // Two appends and one undo leave one command, so the save question is asked both on exit
        // and on New.
        QTest::newRow("a command left") << 2 << true;
        // One append undone leaves no command, so only the exit question comes and New asks
        // nothing.
        QTest::newRow("the program undone to empty") << 1 << false;
    }
    void afterUndo_theSaveQuestionsAsk()
    {
        QFETCH(int, appended);
        QFETCH(bool, asked);
        TFMain &m = main();
        for (int i = 0; i < appended; ++i)
            m.CommadnEndButton->click();
        editing().undoAction()->trigger();

        // Answers are taken in order: yes to the exit question, then no to the save question if it
        // is asked.
        f.dialogs.yesNoAnswers = {true, false}; // exit: yes; save: no
        m.CloseButtonClick();
        QCOMPARE(f.dialogs.asked.join(QLatin1Char('\n')).contains(FileCommands::SaveQuestion), asked);

        f.dialogs.asked.clear();
        // New's only possible question is the save question, answered no.
        f.dialogs.yesNoAnswers = {false};
        m.NewButton->click();
        QCOMPARE(f.dialogs.asked.join(QLatin1Char('\n')).contains(FileCommands::SaveQuestion), asked);
    }

    void newAndOpen_startAFreshHistory()
    {
        TFMain &m = main();
        QAction *undo = editing().undoAction();
        m.CommadnEndButton->click();
        // No to the save question raised by the single appended command.
        f.dialogs.yesNoAnswers = {false};
        m.NewButton->click();
        QVERIFY(!undo->isEnabled());
        // Nothing from before New can be undone, so the count stays 0.
        press(Key::CtrlZ);
        QCOMPARE(m.buffer.commandCount(), 0);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("three.pri"));
        ProgramBuffer file;
        // Three End records are written straight to a file, each append committed; this is the
        // program Open will load.
        for (int i = 0; i < 3; ++i) {
            file.appendRecord(CmdEnd, ControllerMotor);
            file.commitAppend();
        }
        QCOMPARE(ProgramFile::write(path, file), ProgramFile::Status::Ok);
        m.CommadnEndButton->click();
        // Two appends and an undo leave a redo step, so the checks after Open show that it is
        // dropped too.
        m.CommadnEndButton->click();
        editing().undoAction()->trigger();
        QVERIFY(editing().redoAction()->isEnabled());
        f.dialogs.yesNoAnswers = {false};
        // No to the save question for the one remaining command; the file dialog then answers with
        // the prepared path.
        f.dialogs.openAnswers = {path};
        m.OpenButton->click();
        QCOMPARE(m.buffer.commandCount(), 3);
        QVERIFY(!undo->isEnabled());
        QVERIFY(!editing().redoAction()->isEnabled());
        press(Key::CtrlZ);
        press(Key::CtrlY);
        // Neither key changes the opened program, since its history holds no step.
        QCOMPARE(m.buffer.commandCount(), 3);
    }

    void runningProgram_theKeysAndItemsDoNothing()
    {
        TFMain &m = main();
        openSix();
        m.CommadnEndButton->click();
        // Hiding the control buttons stands for the program running. While they are hidden,
        // neither Ctrl+Z nor the menu's undo item removes the appended command, so the count stays
        // at 6 + 1 = 7.
        m.shell.hideControlButtons();
        press(Key::CtrlZ);
        editing().undoAction()->trigger();
        QCOMPARE(m.buffer.commandCount(), 7);
        m.shell.showControlButtons();
        press(Key::CtrlZ);
        // With the buttons shown again, the same key undoes the append.
        QCOMPARE(m.buffer.commandCount(), 6);
        m.shell.hideControlButtons();
        press(Key::CtrlY);
        editing().redoAction()->trigger();
        // Redo is blocked the same way, so the undone append stays undone.
        QCOMPARE(m.buffer.commandCount(), 6);
    }

    void transferLock_theItemsDoNothing()
    {
        TFMain &m = main();
        openSix();
        m.CommadnEndButton->click();
        // The transfer lock is taken and released with the same holder. While it is held, the undo
        // item does nothing.
        m.shell.disableWindows(ShellModel::LockHolder::Transfer);
        editing().undoAction()->trigger();
        QCOMPARE(m.buffer.commandCount(), 7);
        m.shell.enableWindows(ShellModel::LockHolder::Transfer);
        editing().undoAction()->trigger();
        QCOMPARE(m.buffer.commandCount(), 6);
    }

    // A panel open for Edit (or Insert) writes at a line of the program as it
    // was: an undo or redo closes it, and nothing it held is written.
    void openEditPanel_closesWhenItsLineIsUndoneAway()
    {
        TFMain &m = main();
        openSix();
        placeCaret(0);
        QTest::keyClick(m.ProgramView, Qt::Key_Delete); // line 1 goes, v_max moves to line 3
        placeCaret(2);
        m.Edytujzdarzenie1->trigger();
        QVERIFY(dialog().isVisible());
        // The panel is open in Edit mode for the caret's line.
        QCOMPARE(m.edit.mode, EditMode::Edit);
        QCOMPARE(m.edit.selectedLine, 2);

        editing().undoAction()->trigger(); // v_max is back on line 4; line 3 holds wait_ms(3)
        QVERIFY(dialog().isHidden());
        const ProgramBuffer undone = m.buffer;
        // Even a confirmation reached some other way writes nothing.
        dialog().findChild<QLineEdit *>(QStringLiteral("num_vmax"))->setText(QStringLiteral("9"));
        dialog().findChild<QPushButton *>(QStringLiteral("SetVmaxButton"))->click();
        // The buffer after the undo is left exactly as it was.
        QVERIFY(m.buffer == undone);
    }

    void openAppendPanel_staysOpen()
    {
        TFMain &m = main();
        openSix();
        // The End append makes seven commands. The wait panel then opens to append, so it is tied
        // to the program's end and not to a line.
        m.CommadnEndButton->click();
        m.CommadnWaitButton->click();
        QVERIFY(dialog().isVisible());
        // Undo removes the End, back to six commands, and the panel stays visible.
        editing().undoAction()->trigger();
        QVERIFY(dialog().isVisible());
        dialog().findChild<QLineEdit *>(QStringLiteral("num_wait"))->setText(QStringLiteral("40"));
        dialog().findChild<QPushButton *>(QStringLiteral("SetWaitButton"))->click();
        // Confirming appends the wait after the six, giving seven commands with the last at index
        // 6.
        QCOMPARE(m.buffer.commandCount(), 7);
        QCOMPARE(m.buffer.record(6).type(), CmdWaitMs);
    }

    void listing_afterMixedEditsAndUndos_equalsAFullRebuild()
    {
        TFMain &m = main();
        openSix();
        // kol toggles between four columns and one. m1_ch and m3_ch are checked before the Stop
        // and Break buttons add their commands.
        m.kol->click(); // one column
        m.m1_ch->setChecked(true);
        m.m3_ch->setChecked(true);
        m.CommadnStopButton->click();
        placeCaret(1);
        QTest::keyClick(m.ProgramView, Qt::Key_Delete);
        m.CommadBreakButton->click();
        editing().undoAction()->trigger();
        editing().undoAction()->trigger();
        // The two undos take back the Break and the Delete. The view must match a rebuild in the
        // one-column layout.
        QCOMPARE(m.ProgramView->toPlainText(), rebuiltListing(m));
        m.kol->click(); // four columns again: a full rebuild
        // A redo made after the layout switch must be drawn in the four-column layout.
        editing().redoAction()->trigger();
        QCOMPARE(m.ProgramView->toPlainText(), rebuiltListing(m));
        // One block per command, with no extra block.
        QCOMPARE(m.ProgramView->document()->blockCount(), m.buffer.commandCount());
    }
};

KV512_TEST_MAIN(MainUndoTest)
#include "tst_mainundo.moc"
