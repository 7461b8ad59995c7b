/*
 * Checks that ProgramHistory turns each editing change made through ProgramEditor into exactly one
 * undo step, and that undo and redo restore the ProgramBuffer byte for byte. HistoryFixture routes
 * the fake host's printProgram to recordChange, so edits that end in a print are recorded by
 * themselves. Input-jump edits call recordChange explicitly. Further tests cover the caret line
 * that undo and redo return, edits that change nothing, a new edit dropping the redo branch, the
 * MaxSteps limit, restart, a program altered outside the history, and the QUndoStack availability
 * signals that drive the menu items.
 */
#include "TestMain.h"

#include "FakeEditHost.h"
#include "program/ProgramHistory.h"

using namespace kv512;
using namespace kv512::test;

namespace {

// Every byte of the buffer, free slots included.
bool sameBytes(const ProgramBuffer &a, const ProgramBuffer &b)
{
    if (a.commandCount() != b.commandCount())
        return false;
    // Walks all Capacity slots, not just commandCount, so a restore that leaves stale bytes in a
    // freed slot still fails the comparison.
    for (int i = 0; i < ProgramBuffer::Capacity; ++i)
        for (int k = 0; k < CommandRecord::Size; ++k)
            if (a.byteAt(i, k) != b.byteAt(i, k))
                return false;
    // Both input-jump settings, 1 and 2, are compared with all their bytes, reserved ones
    // included.
    for (int n = 1; n <= 2; ++n)
        if (a.inputJump(n).bytes != b.inputJump(n).bytes)
            return false;
    return true;
}

// The editing state of the main window with its history: every change that
// ends in printProgram is recorded, as the main window does.
struct HistoryFixture : EditFixture
{
    ProgramHistory history{buffer};

    HistoryFixture()
    {
        // Hooked up before the program is built; restart() at the end discards whatever the setup
        // recorded, so each test starts with nothing to undo.
        host.onPrint = [this] { history.recordChange(); };
        // Six commands: jumps to 5 and to 2, an enabled input jump to line 4.
        fill(3);                                 // lines 1-3
        add(CmdJumpLine, ControllerMotor, 5);    // line 4
        add(CmdVmax, 2, 2500);                   // line 5
        add(CmdCounterJump, ControllerMotor, 2); // line 6
        InputJumpSetting jump;
        jump.setEnabled(true);
        jump.setLine(4);
        jump.bytes[6] = 0x33; // reserved bytes: zeroed by a change of the settings
        buffer.setInputJump(1, jump);
        // Taken after the input jump is stored, so this whole setup becomes the base state and
        // canUndo starts false.
        history.restart();
        // Motors 1 and 3 are selected, which is why InsertPerMotor writes two v_min records.
        host.motors = {true, false, true};
    }
};

enum class Edit {
    Append, AppendPerMotor, Insert, InsertPerMotor, EditParameters, Delete, DeleteJumpedTo, MoveUp, MoveDown,
    InputEnable, InputLine, InputEdge
};

} // namespace

// Registers Edit so QTest can carry it as a data column.
Q_DECLARE_METATYPE(Edit)

class ProgramHistoryTest : public QObject
{
    Q_OBJECT

    // Runs one editing change as the main window's handlers do.
    static void run(HistoryFixture &f, Edit edit)
    {
        ProgramEditor &e = f.editor;
        switch (edit) {
        case Edit::Append:
            e.commandButton(CmdEnd);
            break;
        case Edit::AppendPerMotor:
            e.commandButton(CmdStop);
            break;
        case Edit::Insert:
            e.insertMenuItem(CmdEnd, 2);
            break;
        case Edit::InsertPerMotor:
            // Two v_min records from one confirmation: one step.
            e.insertMenuItem(CmdVmin, 1);
            e.writePerMotor(CmdVmin, f.host.motors, RecordParams().valueA(1500));
            // The print closes the step, so both per-motor records end up in one step.
            f.host.printProgram();
            break;
        case Edit::EditParameters:
            e.beginEdit(4);
            e.writeRecord(CmdVmax, 0, RecordParams().valueA(7000));
            // beginEdit, writeRecord and the print together form a single recorded change.
            f.host.printProgram();
            break;
        case Edit::Delete:
            e.deleteLine(2);
            break;
        case Edit::DeleteJumpedTo:
            f.host.scripted.yesNoAnswers = {true};
            e.deleteLine(4);
            break;
        case Edit::MoveUp:
            e.moveUp(3);
            break;
        case Edit::MoveDown:
            e.moveDown(0);
            break;
        case Edit::InputEnable:
            e.inputEnableClicked(2, true);
            // Input-jump edits are recorded by an explicit recordChange call rather than through
            // printProgram.
            f.history.recordChange();
            break;
        case Edit::InputLine:
            e.inputLineChosen(1, 5);
            f.history.recordChange();
            break;
        case Edit::InputEdge:
            e.inputEdgeChosen(1, 1);
            f.history.recordChange();
            break;
        }
    }

private slots:
    void eachEdit_isOneStepThatUndoesAndRedoesByteForByte_data()
    {
        QTest::addColumn<Edit>("edit");
        // The lines undo and redo place the caret on.
        QTest::addColumn<int>("undoLine");
        QTest::addColumn<int>("redoLine");
        // Input-jump edits touch no program line, so undo and redo return NoLine.
        const int none = ProgramHistory::NoLine;
        // Six commands occupy indexes 0-5 and append adds index 6, so undo puts the caret on 5,
        // the new last line, and redo puts it on 6.
        QTest::newRow("append") << Edit::Append << 5 << 6;
        QTest::newRow("append per motor") << Edit::AppendPerMotor << 5 << 6;
        QTest::newRow("insert, renumbering") << Edit::Insert << 2 << 2;
        QTest::newRow("insert two motors") << Edit::InsertPerMotor << 1 << 1;
        QTest::newRow("edit") << Edit::EditParameters << 4 << 4;
        QTest::newRow("delete, renumbering") << Edit::Delete << 2 << 2;
        QTest::newRow("delete a jumped-to line") << Edit::DeleteJumpedTo << 4 << 4;
        QTest::newRow("move up") << Edit::MoveUp << 2 << 2;
        QTest::newRow("move down") << Edit::MoveDown << 0 << 0;
        QTest::newRow("input jump enabled") << Edit::InputEnable << none << none;
        QTest::newRow("input jump line") << Edit::InputLine << none << none;
        QTest::newRow("input jump edge") << Edit::InputEdge << none << none;
    }
    void eachEdit_isOneStepThatUndoesAndRedoesByteForByte()
    {
        QFETCH(Edit, edit);
        QFETCH(int, undoLine);
        QFETCH(int, redoLine);
        HistoryFixture f;
        const ProgramBuffer before = f.buffer;
        QVERIFY(!f.history.canUndo());

        run(f, edit);
        const ProgramBuffer after = f.buffer;
        // Each edit must really change bytes; otherwise the equality after undo would prove
        // nothing.
        QVERIFY(!sameBytes(before, after));
        // Insert-per-motor and delete-with-confirmation also count as exactly one step.
        QCOMPARE(f.history.steps(), 1);

        QCOMPARE(f.history.undo(), std::optional<int>(undoLine));
        QVERIFY(sameBytes(f.buffer, before));
        QVERIFY(!f.history.canUndo());
        QVERIFY(f.history.canRedo());

        QCOMPARE(f.history.redo(), std::optional<int>(redoLine));
        QVERIFY(sameBytes(f.buffer, after));
        QVERIFY(!f.history.canRedo());
        // Redo with nothing left returns nullopt and leaves the buffer alone.
        QCOMPARE(f.history.redo(), std::nullopt);
        QVERIFY(sameBytes(f.buffer, after));
    }

    void undo_ofTheLastLine_placesTheCaretOnTheNewLastLine()
    {
        HistoryFixture f;
        f.history.restart();
        f.editor.commandButton(CmdEnd); // line index 6
        QCOMPARE(f.history.undo(), std::optional<int>(5));
        // restart follows clear, because a buffer changed behind the history would block undo, as
        // programChangedBehindTheHistory shows.
        f.buffer.clear();
        f.history.restart();
        f.editor.commandButton(CmdEnd);
        QCOMPARE(f.history.undo(), std::optional<int>(0)); // an empty program: line 0
        QCOMPARE(f.buffer.commandCount(), 0);
    }

    void changesThatChangeNothing_keepNoStep()
    {
        HistoryFixture f;
        // Neither a move that cannot happen, a refused delete, nor a bare redraw may leave a step.
        f.editor.moveUp(0);                 // the first line cannot go up
        f.host.scripted.yesNoAnswers = {false};
        f.editor.deleteLine(4);             // a jump points here: No
        f.host.printProgram();              // a redraw without a change
        QCOMPARE(f.history.steps(), 0);
        QVERIFY(!f.history.canUndo());
    }

    void newEdit_afterUndo_dropsWhatCouldBeRedone()
    {
        HistoryFixture f;
        f.editor.commandButton(CmdEnd);
        f.history.undo();
        QVERIFY(f.history.canRedo());
        f.editor.moveDown(0);
        // The move after an undo replaces the redoable append, leaving one step.
        QVERIFY(!f.history.canRedo());
        QCOMPARE(f.history.steps(), 1);
    }

    void history_keepsTheLast1000Steps()
    {
        HistoryFixture f;
        ProgramBuffer afterFifth;
        // MaxSteps + 5 edits: the five oldest steps are dropped, so undoing all MaxSteps lands on
        // the state after the fifth edit (i == 4).
        for (int i = 0; i < ProgramHistory::MaxSteps + 5; ++i) {
            f.editor.inputEdgeChosen(1, i % 2 == 0 ? 1 : 0); // every call a change
            f.history.recordChange();
            if (i == 4)
                afterFifth = f.buffer;
        }
        QCOMPARE(f.history.steps(), ProgramHistory::MaxSteps);
        for (int i = 0; i < ProgramHistory::MaxSteps; ++i)
            QVERIFY(f.history.undo().has_value());
        QVERIFY(!f.history.canUndo());
        QCOMPARE(f.history.undo(), std::nullopt);
        QVERIFY(sameBytes(f.buffer, afterFifth));
    }

    void restart_startsAFreshHistory()
    {
        HistoryFixture f;
        f.editor.commandButton(CmdEnd);
        f.history.undo();
        f.history.restart();
        QVERIFY(!f.history.canUndo());
        QVERIFY(!f.history.canRedo());
        QCOMPARE(f.history.undo(), std::nullopt);
    }

    void programChangedBehindTheHistory_isNotUndoneOver()
    {
        HistoryFixture f;
        f.editor.commandButton(CmdEnd);
        // Something else replaces the program without a fresh history.
        f.buffer.writeValueA(0, 4242);
        const ProgramBuffer outside = f.buffer;
        // Undo refuses rather than overwrite the outside change, and nothing remains to undo.
        QCOMPARE(f.history.undo(), std::nullopt);
        QVERIFY(sameBytes(f.buffer, outside));
        QVERIFY(!f.history.canUndo());
    }

    void availability_isSignalledForTheMenuItems()
    {
        HistoryFixture f;
        // The spies watch the underlying QUndoStack, whose signals the menu items follow.
        QSignalSpy undoable(&f.history.stack(), &QUndoStack::canUndoChanged);
        QSignalSpy redoable(&f.history.stack(), &QUndoStack::canRedoChanged);
        f.editor.commandButton(CmdEnd);
        // The first edit emits canUndoChanged once, with true.
        QCOMPARE(undoable.size(), 1);
        QCOMPARE(undoable.last().at(0).toBool(), true);
        f.history.undo();
        QCOMPARE(undoable.last().at(0).toBool(), false);
        QCOMPARE(redoable.last().at(0).toBool(), true);
    }
};

KV512_TEST_MAIN(ProgramHistoryTest)
#include "tst_programhistory.moc"
