/*
 * Checks that ListingTracker keeps a listing control correct through patches alone. A Desk holds
 * the editing fixture, its undo history, the tracker and two controls. start renders a full
 * rebuild into the patched control and restarts the history; after that, every random editor
 * change is followed by show, which applies only the tracker's patch. After each step shownIn
 * reads the patched control back and compares it with the lines Listing::build writes. Every
 * eighth step and the last also compare it with a control rendered from scratch, including caret
 * and scroll value. A second test counts the lines one patch writes.
 */
#include "TestMain.h"

#include "FakeEditHost.h"
#include "program/ListingRenderer.h"
#include "program/ListingTracker.h"
#include "program/ProgramHistory.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>

using namespace kv512;
using namespace kv512::test;

Q_DECLARE_METATYPE(kv512::ListingLayout)

namespace {

// What a listing control shows, line by line: text and the one colour of
// each line (0xFFFFFFFF when a line mixes colours).
struct Shown
{
    QStringList texts;
    std::vector<std::uint32_t> colours;
    // The caret is a character position in the whole document rather than a line number, so equal
    // values mean the same line and the same column.
    int caret = 0;
    int scroll = 0;
};

Shown shownIn(const QPlainTextEdit &view)
{
    Shown shown;
    const QTextDocument *document = view.document();
    // An empty QTextDocument still has one block; the isEmpty check reads an empty listing as zero
    // lines instead of one empty line.
    if (!document->isEmpty()) {
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next()) {
            shown.texts << block.text();
            std::uint32_t colour = 0;
            bool first = true;
            // A block without fragments keeps colour 0. Otherwise the first fragment sets the
            // colour, and any later fragment of another colour turns it into 0xFFFFFFFF.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const std::uint32_t c = it.fragment().charFormat().foreground().color().rgb() & 0xFFFFFFu;
                if (!first && c != colour)
                    colour = 0xFFFFFFFFu;
                else
                    colour = c;
                first = false;
            }
            shown.colours.push_back(colour);
        }
    }
    shown.caret = view.textCursor().position();
    shown.scroll = view.verticalScrollBar()->value();
    return shown;
}

// A record of any kind the listing meets: known commands with random
// parameters, now and then a motor byte of no motor or an unknown type.
CommandRecord randomRecord(QRandomGenerator &random)
{
    static constexpr std::uint8_t types[] = {CmdVmin, CmdVmax, CmdVdest, CmdAmax, CmdEnable, CmdWaitMs,
                                             CmdJumpLine, CmdGoTo, CmdHome, CmdEnd, CmdBrake, CmdStop,
                                             CmdCounter, CmdCounterJump, CmdSetOut, CmdInputJump, CmdDriver,
                                             CmdSetUsb, CmdPrintUsb, CmdWaitMotor, CmdClearMotor};
    CommandRecord r;
    // Of 40 picks, 0 gives type byte 0, 1 gives a byte from 21 to 220, and the other 38 take one
    // of the listed commands.
    const int pick = random.bounded(40);
    r.bytes[0] = pick < 2 ? std::uint8_t(pick == 0 ? 0 : 21 + random.bounded(200))
                          : types[random.bounded(int(std::size(types)))];
    // One time in twelve the motor byte is anything from 0 to 7; otherwise motor commands get
    // motor 1 to 3 and all others ControllerMotor.
    r.bytes[1] = random.bounded(12) == 0 ? std::uint8_t(random.bounded(8))
               : Listing::isMotorType(r.bytes[0]) ? std::uint8_t(1 + random.bounded(3))
                                                   : ControllerMotor;
    for (int k = 2; k < CommandRecord::Size; ++k)
        r.bytes[std::size_t(k)] = std::uint8_t(random.bounded(256));
    // The first parameter of a PrintUsb record is kept within 0 to 7 while its other bytes stay
    // random.
    if (r.type() == CmdPrintUsb)
        r.bytes[2] = std::uint8_t(random.bounded(8));
    // Jump records get a value A from 1 to 999 instead of random bytes.
    if (isJumpType(r.type()))
        r.setValueA(1 + random.bounded(999));
    return r;
}

} // namespace

class ListingTrackerTest : public QObject
{
    Q_OBJECT

    // The listing under test, patched after every change, beside one rebuilt
    // from scratch every time.
    struct Desk
    {
        ListingLayout layout;
        EditFixture edit;
        ProgramHistory history{edit.buffer};
        ListingTracker tracker;
        QPlainTextEdit patched;
        QPlainTextEdit rebuilt;

        explicit Desk(ListingLayout l) : layout(l)
        {
            for (QPlainTextEdit *view : {&patched, &rebuilt}) {
                ListingRenderer::prepare(view);
                view->resize(760, 420);
                view->show();
            }
        }
        void start(int caret)
        {
            ListingRenderer::render(&patched, tracker.rebuild(edit.buffer, layout), caret);
            history.restart();
        }
        void show(int caret)
        {
            ListingRenderer::apply(&patched, tracker.patch(edit.buffer, layout), caret);
        }
        // The full rebuild that the patched listing must equal.
        void rebuild(int caret)
        {
            ListingRenderer::render(&rebuilt, Listing::build(edit.buffer, layout), caret);
        }
    };

    // One random editing change, as the editor makes it; returns the caret
    // line the main window shows afterwards.
    static int randomChange(Desk &d, QRandomGenerator &random)
    {
        ProgramBuffer &b = d.edit.buffer;
        ProgramEditor &e = d.edit.editor;
        EditState &s = d.edit.state;
        const int count = b.commandCount();
        // The line may equal count, one past the last command.
        const int line = random.bounded(count + 1);
        // Each change draws a fresh set of ticked motors: the first two are ticked one time in
        // two, the third one time in three.
        d.edit.host.motors = {random.bounded(2) == 0, random.bounded(2) == 0, random.bounded(3) == 0};
        const CommandRecord r = randomRecord(random);
        RecordParams params;
        for (int n = 1; n <= 8; ++n)
            params.set(n, r.p(n));

        switch (random.bounded(12)) {
        case 0:
        // Two cases in twelve restore history: redo one time in three, undo otherwise. A restored
        // line moves the selection to it, since selectedLine is one more than the line index. This
        // case returns before recordChange, so the restore itself is not recorded.
        case 1: { // undo, redo
            const auto restored = random.bounded(3) == 0 ? d.history.redo() : d.history.undo();
            if (restored && *restored != ProgramHistory::NoLine)
                s.selectedLine = *restored + 1;
            return s.selectedLine - 1;
        }
        case 2: // append, one record or one per motor
            // Appends and inserts need room for three records, because a per-motor write adds one
            // record for each ticked motor.
            if (count < ProgramBuffer::Capacity - 3) {
                s.mode = EditMode::Append;
                if (Listing::isMotorType(r.type()))
                    e.writePerMotor(r.type(), d.edit.host.motors, params);
                else
                    e.writeRecord(r.type(), r.motor(), params);
            }
            break;
        case 3: // insert
            if (count < ProgramBuffer::Capacity - 3) {
                s.mode = EditMode::Insert;
                s.selectedLine = line;
                if (Listing::isMotorType(r.type()))
                    e.writePerMotor(r.type(), d.edit.host.motors, params);
                else
                    e.writeRecord(r.type(), r.motor(), params);
            }
            break;
        case 4: // edit the parameters of a line
            // Only a line whose editing opens a panel is written; it keeps its type and gets motor
            // 0 with the random parameters.
            if (e.beginEdit(line) == ProgramEditor::Outcome::OpenPanel)
                e.writeRecord(b.record(line).type(), 0, params);
            break;
        case 5: // any bytes at all over a line, as a file may hold them
            if (line < count)
                b.setRecord(line, r);
            break;
        case 6:
            // The scripted yes answers any confirmation the deletion asks for.
            d.edit.host.scripted.yesNoAnswers = {true};
            e.deleteLine(line);
            break;
        case 7:
            e.moveUp(line);
            break;
        case 8:
            e.moveDown(line);
            break;
        case 9:
            e.inputEnableClicked(1 + random.bounded(2), random.bounded(2) == 0);
            break;
        case 10:
            e.inputLineChosen(1 + random.bounded(2), random.bounded(999));
            break;
        default: // a run of deletions near the end
            // Zero to three deletions, each at the index count taken before the switch.
            for (int k = random.bounded(4); k > 0; --k)
                e.deleteLine(count);
            break;
        }
        // Every change other than a history restore is recorded, so that later undo and redo steps
        // have something to walk back.
        d.history.recordChange();
        return s.selectedLine - 1;
    }

    static ProgramBuffer randomProgram(QRandomGenerator &random, int count)
    {
        ProgramBuffer buffer;
        for (int i = 0; i < count; ++i) {
            const CommandRecord r = randomRecord(random);
            // appendRecord returns the new index; setRecord then overwrites all of its bytes with
            // the random record before commitAppend.
            buffer.setRecord(buffer.appendRecord(r.type(), r.motor()), r);
            buffer.commitAppend();
        }
        return buffer;
    }

private slots:
    // Long random edit sequences: after every step the patched listing
    // shows what a full rebuild shows, line for line and colour for colour,
    // with the caret and the scrolling where the rebuild leaves them.
    void patchedListing_matchesAFullRebuildAfterEveryStep_data()
    {
        QTest::addColumn<ListingLayout>("layout");
        QTest::addColumn<int>("start");  // commands at the start
        QTest::addColumn<int>("steps");
        QTest::addColumn<quint32>("seed");
        // A fixed seed makes each run repeatable; the rows run both layouts from empty, from 60
        // commands and from programs close to full.
        QTest::newRow("four columns, from empty") << ListingLayout::FourColumns << 0 << 400 << 11u;
        QTest::newRow("one column, from empty") << ListingLayout::OneColumn << 0 << 400 << 12u;
        QTest::newRow("four columns, 60 commands") << ListingLayout::FourColumns << 60 << 300 << 13u;
        QTest::newRow("one column, 60 commands") << ListingLayout::OneColumn << 60 << 300 << 14u;
        QTest::newRow("four columns, nearly full") << ListingLayout::FourColumns << 990 << 40 << 15u;
        QTest::newRow("one column, full") << ListingLayout::OneColumn << 999 << 40 << 16u;
    }
    void patchedListing_matchesAFullRebuildAfterEveryStep()
    {
        QFETCH(ListingLayout, layout);
        QFETCH(int, start);
        QFETCH(int, steps);
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        Desk d(layout);
        d.edit.buffer = randomProgram(random, start);
        d.start(0);

        for (int step = 0; step < steps; ++step) {
            const int before = d.edit.buffer.commandCount();
            // The caret line the change returns is handed to the patch, as the main window passes
            // it.
            const int caret = randomChange(d, random);
            d.show(caret);
            const QString where = QStringLiteral("step %1, %2 -> %3 commands")
                                      .arg(step)
                                      .arg(before)
                                      .arg(d.edit.buffer.commandCount());
            const Shown patched = shownIn(d.patched);
            // Every step against the lines a rebuild writes; every few steps
            // against a rebuilt control, for the caret and the scrolling.
            if (step % 8 != 7 && step + 1 != steps) {
                const auto lines = Listing::build(d.edit.buffer, layout);
                QVERIFY2(patched.texts.size() == int(lines.size()), qPrintable(where));
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    QVERIFY2(patched.texts[int(i)] == lines[i].text, qPrintable(where));
                    QVERIFY2(patched.colours[i] == lines[i].rgb, qPrintable(where));
                }
                continue;
            }
            // The rebuilt control gets the same caret so that scroll values can be compared; it is
            // rendered fresh each time rather than patched.
            d.rebuild(caret);
            const Shown rebuilt = shownIn(d.rebuilt);
            QVERIFY2(patched.texts == rebuilt.texts, qPrintable(where));
            QVERIFY2(patched.colours == rebuilt.colours, qPrintable(where));
            QVERIFY2(patched.caret == rebuilt.caret, qPrintable(where));
            QVERIFY2(patched.scroll == rebuilt.scroll, qPrintable(where));
        }
    }

    void patch_writesOnlyWhatChanged_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("touched"); // lines whose text or colour the patch writes
        QTest::newRow("append") << 0 << 1;
        QTest::newRow("edit one line") << 1 << 1;
        QTest::newRow("move down") << 2 << 2;
        QTest::newRow("insert at the top: numbers only") << 3 << 21;
        QTest::newRow("delete the last line") << 4 << 0;
        QTest::newRow("nothing") << 5 << 0;
    }
    void patch_writesOnlyWhatChanged()
    {
        QFETCH(int, change);
        QFETCH(int, touched);
        EditFixture f;
        f.fill(20);
        ListingTracker tracker;
        // The twenty filled commands are listed once with rebuild; the patch after one change must
        // then report exactly the expected number of written lines.
        tracker.rebuild(f.buffer, ListingLayout::FourColumns);
        switch (change) {
        case 0: f.add(CmdEnd, ControllerMotor, 0); break;
        case 1: f.buffer.writeValueA(7, 77); break;
        // moveDown(3) swaps two neighbouring lines, so two lines are written.
        case 2: f.editor.moveDown(3); break;
        // The test expects 21 written lines after this insert, and each line the patch lists must
        // be marked as a number change only.
        case 3: f.state.mode = EditMode::Insert; f.editor.writeRecord(CmdEnd, ControllerMotor, {}); break;
        // Deleting the last of twenty lines only drops a line, so no line is written.
        case 4: f.editor.deleteLine(19); break;
        default: break;
        }
        const ListingPatch patch = tracker.patch(f.buffer, ListingLayout::FourColumns);
        QCOMPARE(patch.touchedLines(), touched);
        if (change == 3) {
            for (const ListingPatch::Line &line : patch.lines)
                QCOMPARE(line.change, ListingPatch::Change::Number);
        }
    }
};

KV512_TEST_MAIN(ListingTrackerTest)
#include "tst_listingtracker.moc"
