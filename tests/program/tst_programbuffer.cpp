/*
 * Exercises ProgramBuffer, which stores a program as a list of records. A record is added with
 * appendRecord, filled through writeValueA and kept by commitAppend, always in that order. It is
 * then read back by index through record and readValueA. The tests cover milli-unit rounding, the
 * byte layout of value A, insertion, removal, swapping, the 999-record capacity rule and clearing,
 * which also resets the input jump settings held beside the records.
 */
#include "TestMain.h"

#include "program/MilliUnits.h"
#include "program/ProgramBuffer.h"

using namespace kv512;

class ProgramBufferTest : public QObject
{
    Q_OBJECT

private:
    // Appends n wait records whose value A is their zero-based index, so later readValueA calls
    // show where each record has moved.
    static void fill(ProgramBuffer &buffer, int n)
    {
        for (int i = 0; i < n; ++i) {
            const int at = buffer.appendRecord(CmdWaitMs, ControllerMotor);
            buffer.writeValueA(at, i);
            buffer.commitAppend();
        }
    }

private slots:
    void milliUnits_roundToSingleThenTruncate_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<int>("stored");
        // 2.3 as a float is 2.2999999523..., times 1000 is 2299.99..., and truncation keeps 2299.
        QTest::newRow("2.3") << 2.3 << 2299;
        QTest::newRow("1.5") << 1.5 << 1500;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("negative") << -0.25 << -250;
        // The limits are exact floats, so they survive the rounding and give whole milli values.
        QTest::newRow("vmax limit") << 31234.740234375 << 31234740;
        QTest::newRow("amax limit") << 543263.8125 << 543263812;
    }
    void milliUnits_roundToSingleThenTruncate()
    {
        QFETCH(double, typed);
        QFETCH(int, stored);
        QCOMPARE(toMilliUnits(typed), stored);
    }

    void valueA_isBigEndianTwosComplement()
    {
        ProgramBuffer buffer;
        const int at = buffer.appendRecord(CmdGoTo, 1);
        buffer.writeValueA(at, -100);
        buffer.commitAppend();
        const CommandRecord r = buffer.record(0);
        // -100 is 0xFFFFFF9C in two's complement; p(1) holds the most significant byte and p(4)
        // the least.
        QCOMPARE(r.p(1), 0xFF);
        QCOMPARE(r.p(2), 0xFF);
        QCOMPARE(r.p(3), 0xFF);
        QCOMPARE(r.p(4), 0x9C);
        QCOMPARE(buffer.readValueA(0), -100);
    }

    void insertAtZero_movesEveryRecordDown()
    {
        ProgramBuffer buffer;
        fill(buffer, 5);
        buffer.insertRecordAt(0, CmdEnd, ControllerMotor);
        QCOMPARE(buffer.commandCount(), 6);
        QCOMPARE(buffer.record(0).type(), CmdEnd);
        // Every old record moved one index down, so index i now holds the value written at i - 1.
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(buffer.readValueA(i), i - 1);
    }

    void remove_movesUpAndPastEndRemovesLast()
    {
        ProgramBuffer buffer;
        fill(buffer, 4);
        buffer.removeRecordAt(1);
        QCOMPARE(buffer.commandCount(), 3);
        QCOMPARE(buffer.readValueA(1), 2);
        // An index past the end removes the last record: of 0, 2, 3 only 0, 2 remain.
        buffer.removeRecordAt(10);
        QCOMPARE(buffer.commandCount(), 2);
        QCOMPARE(buffer.readValueA(1), 2);
        ProgramBuffer empty;
        // Removing from an empty buffer does nothing and leaves the count at zero.
        empty.removeRecordAt(0);
        QCOMPARE(empty.commandCount(), 0);
    }

    void swap_movesAllTenBytes()
    {
        ProgramBuffer buffer;
        fill(buffer, 2);
        const CommandRecord a = buffer.record(0), b = buffer.record(1);
        buffer.swapRecords(0, 1);
        // Whole records are compared, so every byte must have moved, not only value A.
        QCOMPARE(buffer.record(0), b);
        QCOMPARE(buffer.record(1), a);
    }

    void capacityRule()
    {
        ProgramBuffer buffer;
        fill(buffer, 997);
        // With 997 records, two more per-motor records still fit under the 999 limit, but three do
        // not.
        QVERIFY(buffer.canAddPerMotor(2));
        QVERIFY(!buffer.canAddPerMotor(3));
        QVERIFY(buffer.canAddController());
        fill(buffer, 2);
        QCOMPARE(buffer.commandCount(), 999);
        // At 999 records nothing more fits, whether a controller record or a single output.
        QVERIFY(!buffer.canAddController());
        QVERIFY(!buffer.canAddOutputs(1));
    }

    void clear_zeroesCountAndInputJumps()
    {
        ProgramBuffer buffer;
        fill(buffer, 3);
        InputJumpSetting s;
        s.setEnabled(true);
        s.setLine(2);
        buffer.setInputJump(2, s);
        buffer.clear();
        QCOMPARE(buffer.commandCount(), 0);
        // Both input jump settings return to their default state along with the count.
        QCOMPARE(buffer.inputJump(1), InputJumpSetting{});
        QCOMPARE(buffer.inputJump(2), InputJumpSetting{});
    }
};

KV512_TEST_MAIN(ProgramBufferTest)
#include "tst_programbuffer.moc"
