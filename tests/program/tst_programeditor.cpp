/*
 * Tests ProgramEditor through EditFixture, which ties the editor to a ProgramBuffer, an edit state
 * and a fake host. The edit state holds the mode, the selected line and the pending command; the
 * host's counters and scripted dialog answers record what the editor asked for. Tests set the mode
 * and selected line on f.state before calling the editor, because writeRecord and writePerMotor
 * insert, append or overwrite according to them. They cover renumbering of jumps and input jumps,
 * neighbour moves, the 999-record capacity rule, panel choice, double presses and input jump
 * controls. As the assertions show, f.fill stores each record's one-based line number as its value
 * A.
 */
#include "TestMain.h"

#include "FakeEditHost.h"

using namespace kv512;
using namespace kv512::test;
using Outcome = ProgramEditor::Outcome;

class ProgramEditorTest : public QObject
{
    Q_OBJECT

private slots:
    // A jump typed while inserting refers to the lines as numbered before the
    // insertion; jumps already in the program follow their commands.
    void insertion_renumbersJumpTargetsAtOrAfterTheNewLine_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("expected");
        QTest::newRow("line 1 stays") << 1 << 1;
        QTest::newRow("line 2 stays") << 2 << 2;
        QTest::newRow("line 3 follows") << 3 << 4;
        QTest::newRow("line 4 follows") << 4 << 5;
        QTest::newRow("last line follows") << 5 << 6;
        // Target 6 was one past the end of the five-line program and is left as it is.
        QTest::newRow("one past the end stays") << 6 << 6;
    }
    void insertion_renumbersJumpTargetsAtOrAfterTheNewLine()
    {
        QFETCH(int, target);
        QFETCH(int, expected);
        EditFixture f;
        f.fill(4);
        // This existing jump and the newly typed one must both be renumbered in the same way.
        f.add(CmdCounterJump, ControllerMotor, target); // line 5
        f.state.mode = EditMode::Insert;
        f.state.selectedLine = 2;
        f.editor.writeRecord(CmdJumpLine, ControllerMotor, RecordParams().valueA(target));

        QCOMPARE(f.buffer.commandCount(), 6);
        // The selection moves past the new record, so a further insertion goes after it.
        QCOMPARE(f.state.selectedLine, 3);
        QCOMPARE(f.buffer.record(2).type(), CmdJumpLine);
        QCOMPARE(f.buffer.readValueA(2), expected);      // the new record
        QCOMPARE(f.buffer.readValueA(5), expected);      // the old jump, moved down
        QCOMPARE(f.buffer.readValueA(3), 3);             // non-jumps untouched
    }

    void insertion_renumbersEnabledInputJumpsOnly()
    {
        EditFixture f;
        f.fill(5);
        InputJumpSetting on;
        on.setEnabled(true);
        on.setLine(4);
        // A byte outside the line field shows that renumbering rewrites only the line.
        on.bytes[7] = 0x55;
        InputJumpSetting off = on;
        off.setEnabled(false);
        f.buffer.setInputJump(1, on);
        f.buffer.setInputJump(2, off);
        f.state.mode = EditMode::Insert;
        f.state.selectedLine = 0;
        f.editor.writeRecord(CmdEnd, ControllerMotor, RecordParams{});

        QCOMPARE(f.buffer.inputJump(1).line(), 5);
        QCOMPARE(f.buffer.inputJump(1).bytes[7], 0x55);
        QCOMPARE(f.buffer.inputJump(2).line(), 4);
        // The host is asked once to reload its input jump views after the renumbering.
        QCOMPARE(f.host.inputsReloaded, 1);
    }

    void insertion_perMotorRecordsGoInMotorOrderAndAdvanceTheLine()
    {
        EditFixture f;
        f.fill(3);
        f.host.motors = {true, false, true};
        f.state.mode = EditMode::Insert;
        f.state.selectedLine = 1;
        // Motors 1 and 3 are ticked, so two records are inserted at index 1 in motor order, and
        // the selected line advances by two.
        f.editor.writePerMotor(CmdVmax, f.host.motors, RecordParams().valueA(2500));

        QCOMPARE(f.buffer.commandCount(), 5);
        QCOMPARE(f.buffer.record(1).motor(), 1);
        QCOMPARE(f.buffer.record(2).motor(), 3);
        QCOMPARE(f.buffer.readValueA(2), 2500);
        QCOMPARE(f.buffer.readValueA(3), 2); // old line 2
        QCOMPARE(f.state.selectedLine, 3);
    }

    void write_leavesUnnamedParameterBytesOfTheSlot()
    {
        EditFixture f;
        f.add(CmdHome, 1, 0);
        // Value B is written outside RecordParams; an edit that names only value A must keep it.
        f.buffer.writeValueB(0, 0x11223344);
        f.state.mode = EditMode::Edit;
        f.state.selectedLine = 0;
        f.state.pendingCommand = CmdHome;
        f.editor.writeRecord(CmdHome, 1, RecordParams().valueA(7));
        QCOMPARE(f.buffer.readValueA(0), 7);
        QCOMPARE(f.buffer.readValueB(0), 0x11223344);
        QCOMPARE(f.buffer.commandCount(), 1);
    }

    void deletion_renumbersJumpsAndAsksOnlyForATargetedLine_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("asked");
        QTest::newRow("jump to 5 becomes 4") << 5 << 4 << false;
        QTest::newRow("jump to 3 (deleted) becomes 2") << 3 << 2 << true;
        QTest::newRow("jump to 2 stays") << 2 << 2 << false;
        QTest::newRow("jump to 1 stays") << 1 << 1 << false;
    }
    void deletion_renumbersJumpsAndAsksOnlyForATargetedLine()
    {
        QFETCH(int, target);
        QFETCH(int, expected);
        QFETCH(bool, asked);
        EditFixture f;
        f.fill(5);
        f.add(CmdInputJump, ControllerMotor, target); // line 6
        // A yes answer is queued in case the editor asks a question.
        f.host.scripted.yesNoAnswers.push_back(true);

        QVERIFY(f.editor.deleteLine(2));
        QCOMPARE(f.buffer.commandCount(), 5);
        QCOMPARE(f.buffer.readValueA(2), 4); // old line 4 moved up
        QCOMPARE(f.buffer.readValueA(4), expected);
        QCOMPARE(f.host.scripted.asked.size(), asked ? 1 : 0);
        // The host's printed counter rises once after a successful deletion.
        QCOMPARE(f.host.printed, 1);
        if (asked) {
            // The recorded question starts with its kind, followed by the title and the text,
            // separated by '|'.
            QCOMPARE(f.host.scripted.asked.first(),
                     QStringLiteral("yesno|Usuwanie linii|Próbujesz usunąć linię do której odwołują się komend "
                                    "skoku.\n\r Czy chcesz kontynuować?"));
            QCOMPARE(f.host.scripted.lastIcon, Dialogs::Icon::Exclamation);
        }
    }

    void deletion_answeredNoKeepsEverything()
    {
        EditFixture f;
        f.fill(3);
        f.add(CmdJumpLine, ControllerMotor, 2);
        f.host.scripted.yesNoAnswers.push_back(false);
        // A no answer makes deleteLine return false and leaves the records, the jump target and
        // the printed counter unchanged.
        QVERIFY(!f.editor.deleteLine(1));
        QCOMPARE(f.buffer.commandCount(), 4);
        QCOMPARE(f.buffer.readValueA(3), 2);
        QCOMPARE(f.host.printed, 0);
    }

    void deletion_inputJumpToTheLineIsRenumberedWithoutAQuestion()
    {
        EditFixture f;
        f.fill(5);
        InputJumpSetting s;
        s.setEnabled(true);
        s.setLine(3);
        f.buffer.setInputJump(2, s);
        s.setLine(1);
        f.buffer.setInputJump(1, s);
        QVERIFY(f.editor.deleteLine(2));
        QVERIFY(f.host.scripted.asked.isEmpty());
        QCOMPARE(f.buffer.inputJump(2).line(), 2);
        QCOMPARE(f.buffer.inputJump(1).line(), 1);
        QCOMPARE(f.host.inputsReloaded, 1);
    }

    void deletion_belowTheLastCommandRemovesTheLast()
    {
        EditFixture f;
        f.fill(3);
        f.add(CmdJumpLine, ControllerMotor, 4); // jumps to itself, the last line
        f.add(CmdJumpLine, ControllerMotor, 5); // jumps to itself, the last line
        f.host.scripted.yesNoAnswers.push_back(true);
        QVERIFY(f.editor.deleteLine(7));
        QCOMPARE(f.buffer.commandCount(), 4);
        // The question concerns the command really removed (line 5).
        QCOMPARE(f.host.scripted.asked.size(), 1);
        QCOMPARE(f.buffer.readValueA(3), 4);
        QCOMPARE(f.buffer.readValueA(2), 3);

        EditFixture empty;
        // On an empty program deleteLine reports false and removes nothing.
        QVERIFY(!empty.editor.deleteLine(0));
        QCOMPARE(empty.buffer.commandCount(), 0);
    }

    void moves_exchangeNeighboursWithoutRenumbering()
    {
        EditFixture f;
        f.fill(3);
        f.add(CmdJumpLine, ControllerMotor, 2);
        // Moves at either edge or beyond the program return nullopt and print nothing.
        QCOMPARE(f.editor.moveUp(0), std::nullopt);
        QCOMPARE(f.editor.moveDown(3), std::nullopt);
        QCOMPARE(f.editor.moveDown(7), std::nullopt);
        QCOMPARE(f.editor.moveUp(7), std::nullopt);
        QCOMPARE(f.host.printed, 0);

        // moveUp returns the new index; the jump's target 2 is not renumbered, even though the
        // jump's own line changed.
        QCOMPARE(f.editor.moveUp(3), std::optional<int>(2));
        QCOMPARE(f.buffer.record(2).type(), CmdJumpLine);
        QCOMPARE(f.buffer.readValueA(2), 2);
        QCOMPARE(f.buffer.readValueA(3), 3);
        QCOMPARE(f.editor.moveDown(0), std::optional<int>(1));
        QCOMPARE(f.buffer.readValueA(0), 2);
        QCOMPARE(f.buffer.readValueA(1), 1);
        QCOMPARE(f.host.printed, 2);
    }

    void capacity_refusesWhenTheRecordsWouldNotFit_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("motors");
        QTest::addColumn<int>("outcome");
        // Against the 999-record limit, 997 records plus three per-motor records are too many.
        QTest::newRow("997, v_max for 3 motors") << 997 << int(CmdVmax) << 3 << int(Outcome::Refused);
        QTest::newRow("997, v_max for 2 motors") << 997 << int(CmdVmax) << 2 << int(Outcome::OpenPanel);
        QTest::newRow("997, stop for 3 motors") << 997 << int(CmdStop) << 3 << int(Outcome::Refused);
        QTest::newRow("997, stop for 2 motors") << 997 << int(CmdStop) << 2 << int(Outcome::Added);
        // wait_motor is checked against the number of ticked motors, even though it writes one
        // controller record.
        QTest::newRow("998, wait_motor for 2 motors") << 998 << int(CmdWaitMotor) << 2 << int(Outcome::Refused);
        QTest::newRow("998, wait_motor for 1 motor") << 998 << int(CmdWaitMotor) << 1 << int(Outcome::Added);
        QTest::newRow("998, clear_motor for 2 motors") << 998 << int(CmdClearMotor) << 2 << int(Outcome::Refused);
        QTest::newRow("998, v_max panel for 1 motor") << 998 << int(CmdVmax) << 1 << int(Outcome::OpenPanel);
        QTest::newRow("999, wait_motor") << 999 << int(CmdWaitMotor) << 2 << int(Outcome::Refused);
        QTest::newRow("998, end") << 998 << int(CmdEnd) << 0 << int(Outcome::Added);
        // end needs one free slot: at 998 it fits, at 999 it does not.
        QTest::newRow("999, end") << 999 << int(CmdEnd) << 0 << int(Outcome::Refused);
        QTest::newRow("999, counter panel") << 999 << int(CmdCounter) << 0 << int(Outcome::Refused);
    }
    void capacity_refusesWhenTheRecordsWouldNotFit()
    {
        QFETCH(int, count);
        QFETCH(int, command);
        QFETCH(int, motors);
        QFETCH(int, outcome);
        EditFixture f;
        f.fill(count);
        // The motor count becomes tick flags: the first motors ticks motors 1 up to that count.
        f.host.motors = {motors >= 1, motors >= 2, motors >= 3};
        f.host.shell.pushStatus(QStringLiteral("poprzedni"));
        const Outcome result = f.editor.commandButton(command);
        QCOMPARE(int(result), outcome);
        if (result == Outcome::Refused) {
            QCOMPARE(f.buffer.commandCount(), count);
            QCOMPARE(f.host.warning2, QStringLiteral("Przekroczono licznik programu"));
            QCOMPARE(f.host.warning1, QStringLiteral("poprzedni"));
        } else {
            QVERIFY(f.host.warning2 != QStringLiteral("Przekroczono licznik programu"));
        }
    }

    void capacity_skippedInEditMode()
    {
        EditFixture f;
        f.fill(999);
        f.state.mode = EditMode::Edit;
        // In Edit mode no record is added, so both checks pass even with a full program.
        QVERIFY(f.editor.checkCapacity(CmdVmax));
        QVERIFY(f.editor.checkOutputCapacity(9));
        f.state.mode = EditMode::Append;
        QVERIFY(!f.editor.checkOutputCapacity(1));
        // Setting the count directly to 997 leaves room for exactly two outputs.
        f.buffer.setCommandCount(997);
        QVERIFY(f.editor.checkOutputCapacity(2));
        QVERIFY(!f.editor.checkOutputCapacity(3));
    }

    void immediate_commandsWriteTheirRecords()
    {
        EditFixture f;
        f.host.motors = {true, false, true};
        // Brake with motors 1 and 3 ticked adds two records; wait_motor and clear_motor each add
        // one controller record whose p(1) to p(3) carry the ticks of motors 1 to 3.
        QCOMPARE(f.editor.commandButton(CmdBrake), Outcome::Added);
        QCOMPARE(f.editor.commandButton(CmdWaitMotor), Outcome::Added);
        QCOMPARE(f.editor.commandButton(CmdClearMotor), Outcome::Added);
        QCOMPARE(f.editor.commandButton(CmdEnd), Outcome::Added);
        QCOMPARE(f.buffer.commandCount(), 5);
        QCOMPARE(f.buffer.record(0).type(), CmdBrake);
        QCOMPARE(f.buffer.record(0).motor(), 1);
        QCOMPARE(f.buffer.record(1).motor(), 3);
        for (int i : {2, 3}) {
            const CommandRecord r = f.buffer.record(i);
            QCOMPARE(r.motor(), ControllerMotor);
            QCOMPARE(r.p(1), 1);
            QCOMPARE(r.p(2), 0);
            QCOMPARE(r.p(3), 1);
        }
        QCOMPARE(f.buffer.record(2).type(), CmdWaitMotor);
        QCOMPARE(f.buffer.record(3).type(), CmdClearMotor);
        QCOMPARE(f.buffer.record(4).type(), CmdEnd);
        QCOMPARE(f.buffer.record(4).motor(), ControllerMotor);
        // Immediate buttons leave the editor in Append mode, with the last button kept as the
        // pending command.
        QCOMPARE(f.state.mode, EditMode::Append);
        QCOMPARE(f.state.pendingCommand, int(CmdEnd));
    }

    void noMotorTicked_buttonsDoNothingButInsertItemsOpenTheirPanel()
    {
        EditFixture f;
        f.fill(2);
        f.host.motors = {false, false, false};
        // Every per-motor command does nothing when no motor is ticked.
        for (int command : {CmdVmin, CmdVmax, CmdAmax, CmdVdest, CmdGoTo, CmdHome, CmdStop, CmdBrake, CmdDriver})
            QCOMPARE(f.editor.commandButton(command), Outcome::Nothing);
        // wait_motor still reports Added, but with nothing ticked no record is written, so the
        // count stays 2.
        QCOMPARE(f.editor.commandButton(CmdWaitMotor), Outcome::Added);
        QCOMPARE(f.buffer.commandCount(), 2);

        // The insert menu opens the panel even with no motor ticked, in Insert mode at the caret
        // line; writing from it then adds nothing.
        QCOMPARE(f.editor.insertMenuItem(CmdVmax, 1), Outcome::OpenPanel);
        QCOMPARE(f.state.mode, EditMode::Insert);
        QCOMPARE(f.state.selectedLine, 1);
        f.editor.writePerMotor(CmdVmax, f.host.motors, RecordParams().valueA(1));
        QCOMPARE(f.buffer.commandCount(), 2);
        QCOMPARE(f.editor.insertMenuItem(CmdDriver, 1), Outcome::Nothing);
        // Stop reports Added, yet adds no record.
        QCOMPARE(f.editor.insertMenuItem(CmdStop, 1), Outcome::Added);
        QCOMPARE(f.buffer.commandCount(), 2);

        // This brings the program to 999 records, so even the counter panel is refused.
        f.fill(997);
        QCOMPARE(f.editor.insertMenuItem(CmdCounter, 1), Outcome::Refused);
        QCOMPARE(f.host.warning2, QStringLiteral("Przekroczono licznik programu"));
    }

    void insertMenu_immediateCommandGoesToTheCaretLine()
    {
        EditFixture f;
        f.fill(3);
        f.add(CmdJumpLine, ControllerMotor, 3);
        QCOMPARE(f.editor.insertMenuItem(CmdEnd, 1), Outcome::Added);
        QCOMPARE(f.buffer.record(1).type(), CmdEnd);
        QCOMPARE(f.state.selectedLine, 2);
        QCOMPARE(f.buffer.readValueA(4), 4);
    }

    void beginEdit_choosesThePanelOfTheRecord_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("pending"); // 0 = nothing opens
        QTest::newRow("v_max") << int(CmdVmax) << int(CmdVmax);
        // A set_out record opens the one-output edit panel rather than set_out's own panel.
        QTest::newRow("set_out edits one output") << int(CmdSetOut) << int(CmdEditOneOutput);
        QTest::newRow("clear_motor") << int(CmdClearMotor) << int(CmdClearMotor);
        QTest::newRow("end") << int(CmdEnd) << 0;
        QTest::newRow("brake") << int(CmdBrake) << 0;
        QTest::newRow("stop") << int(CmdStop) << 0;
        QTest::newRow("unknown type") << 40 << 0;
    }
    void beginEdit_choosesThePanelOfTheRecord()
    {
        QFETCH(int, type);
        QFETCH(int, pending);
        EditFixture f;
        f.fill(2);
        f.add(std::uint8_t(type), 1, 0);
        const Outcome result = f.editor.beginEdit(2);
        QCOMPARE(result, pending ? Outcome::OpenPanel : Outcome::Nothing);
        if (pending) {
            QCOMPARE(f.state.mode, EditMode::Edit);
            QCOMPARE(f.state.selectedLine, 2);
            QCOMPARE(f.state.pendingCommand, pending);
        }
        // The empty line below the last command opens nothing.
        QCOMPARE(f.editor.beginEdit(3), Outcome::Nothing);
    }

    void linePress_secondPressBeforeTheTimerRunsOutIsADoublePress()
    {
        EditFixture f;
        // The first press only selects a line; a press on another line before
        // lastClickTimerExpired counts as a double press, and after expiry a press is single
        // again.
        QVERIFY(!f.editor.linePressed(4));
        QCOMPARE(f.state.selectedLine, 4);
        QVERIFY(f.editor.linePressed(5));
        QCOMPARE(f.state.selectedLine, 5);
        f.editor.lastClickTimerExpired();
        QVERIFY(!f.editor.linePressed(5));
    }

    void inputLine_isClampedToTheProgram_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("stored");
        // chosen is a zero-based list index clamped to count - 1, while the stored line is
        // one-based; an empty program gives -1 and 0.
        QTest::newRow("line 50 of 10") << 10 << 49 << 9 << 10;
        QTest::newRow("line 10 of 10") << 10 << 9 << 9 << 10;
        QTest::newRow("line 3 of 10") << 10 << 2 << 2 << 3;
        QTest::newRow("empty program") << 0 << 4 << -1 << 0;
    }
    void inputLine_isClampedToTheProgram()
    {
        QFETCH(int, count);
        QFETCH(int, chosen);
        QFETCH(int, selected);
        QFETCH(int, stored);
        EditFixture f;
        f.fill(count);
        InputJumpSetting s;
        s.bytes.fill(0x77);
        f.buffer.setInputJump(1, s);
        f.buffer.setInputJump(2, s);
        QCOMPARE(f.editor.inputLineChosen(2, chosen), selected);
        QCOMPARE(f.buffer.inputJump(2).line(), stored);
        // The other input keeps its 0x77 line bytes, but bytes 4 to 9 of both settings are zeroed.
        QCOMPARE(f.buffer.inputJump(1).line(), 0x7777);
        for (int k = 1; k <= 2; ++k) {
            for (int b = 4; b < 10; ++b)
                QCOMPARE(f.buffer.inputJump(k).bytes[b], 0);
        }
        QCOMPARE(f.editor.inputJumpView(2).lineIndex, selected);
    }

    void inputEnable_setsByteOneAndClearsReservedBytesOfBoth()
    {
        EditFixture f;
        InputJumpSetting s;
        s.bytes.fill(0x33);
        s.setEnabled(false);
        f.buffer.setInputJump(1, s);
        f.buffer.setInputJump(2, s);
        // Enabling input 1 sets its byte 0 to 1; input 2 keeps bytes 0 to 3 but, like input 1,
        // gets bytes 4 to 9 zeroed.
        f.editor.inputEnableClicked(1, true);
        QCOMPARE(f.buffer.inputJump(1).bytes[0], 1);
        QCOMPARE(f.buffer.inputJump(2).bytes[0], 0);
        QCOMPARE(f.buffer.inputJump(2).bytes[1], 0x33);
        for (int k = 1; k <= 2; ++k) {
            for (int b = 4; b < 10; ++b)
                QCOMPARE(f.buffer.inputJump(k).bytes[b], 0);
        }
        f.editor.inputEdgeChosen(1, 1);
        QCOMPARE(f.buffer.inputJump(1).edge(), 1);
        const InputJumpView view = f.editor.inputJumpView(1);
        QVERIFY(view.enabled);
        QCOMPARE(view.edgeIndex, 1);
        // The line field still holds 0x3333 from the fill; its index is beyond 998, the last index
        // of a 999-line program, so the view shows -1.
        QCOMPARE(view.lineIndex, 0x3333 - 1 > 998 ? -1 : 0x3333 - 1);
    }
};

KV512_TEST_MAIN(ProgramEditorTest)
#include "tst_programeditor.moc"
