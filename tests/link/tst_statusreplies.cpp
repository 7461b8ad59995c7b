// The decoders of the motor state (code 1) and input/output state (code 2) replies.
#include "TestMain.h"

#include "protocol/StatusReplies.h"

#include <vector>

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;

class StatusRepliesTest : public QObject
{
    Q_OBJECT

private slots:
    // The first byte's top bit is the sign. For example, FF FF FE is 0xFFFFFE minus 0x1000000,
    // which is -2; 7F FF FF and 80 00 00 are the two ends of the range.
    void position_is24BitTwosComplement_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("value");
        QTest::newRow("FF FF FE") << Bytes{0xFF, 0xFF, 0xFE} << -2;
        QTest::newRow("00 01 00") << Bytes{0x00, 0x01, 0x00} << 256;
        QTest::newRow("80 00 00") << Bytes{0x80, 0x00, 0x00} << -8388608;
        QTest::newRow("7F FF FF") << Bytes{0x7F, 0xFF, 0xFF} << 8388607;
    }
    void position_is24BitTwosComplement()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, value);
        QCOMPARE(status::signed24(bytes.data()), value);
    }

    // Only the low 12 bits count. 0x0F9C is 3996, which is at least 2048, so it reads as 3996 -
    // 4096 = -100; 0x800 becomes -2048.
    void speed_is12BitRegisterInRevolutionsPerSecond_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("reg");
        QTest::addColumn<float>("revPerSecond");
        // The speed scales linearly and keeps its sign: register 100 gives 0.95367432 and -100
        // gives the negative of it.
        QTest::newRow("100") << Bytes{0x00, 0x00, 0x64} << 100 << 0.95367432f;
        QTest::newRow("3996 is -100") << Bytes{0x00, 0x0F, 0x9C} << -100 << -0.95367432f;
        QTest::newRow("2047") << Bytes{0x00, 0x07, 0xFF} << 2047 << 19.521713f;
        QTest::newRow("2048 is -2048") << Bytes{0x00, 0x08, 0x00} << -2048 << -19.53125f;
        QTest::newRow("zero") << Bytes{0x00, 0x00, 0x00} << 0 << 0.0f;
    }
    void speed_is12BitRegisterInRevolutionsPerSecond()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, reg);
        QFETCH(float, revPerSecond);
        QCOMPARE(status::speedRegister(bytes.data()), reg);
        // The arguments 200 and 8 are passed as they stand; QCOMPARE on floats uses Qt's fuzzy
        // comparison, so the expected values need not match to the last bit.
        QCOMPARE(status::revolutionsPerSecond(reg, 200, 8), revPerSecond);
    }

    void motorState_readsEachMotorFromItsOffsets_andRefusesShortReplies()
    {
        // 19 bytes: a lead byte, three 3-byte positions at offsets 1, 4 and 7, then three speed
        // registers at 10, 13 and 16, each decoded as in the tests above.
        const Bytes p{4, 0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                      0x00, 0x00, 0x64, 0x00, 0x0F, 0x9C, 0x00, 0x00, 0x00};
        status::MotorState m;
        QVERIFY(status::decodeMotorState(p.data(), int(p.size()), m));
        QCOMPARE(m.position, (std::array<std::int32_t, 3>{-2, 256, -8388608}));
        QCOMPARE(m.speedRegister, (std::array<std::int32_t, 3>{100, -100, 0}));

        status::MotorState untouched;
        untouched.position[0] = 7;
        // One byte short: the decode is refused and the output is left untouched.
        QVERIFY(!status::decodeMotorState(p.data(), int(p.size()) - 1, untouched));
        QCOMPARE(untouched.position[0], 7);
    }

    void ioState_lampsInOrder_outputsRelaysInputsRunStop()
    {
        // Per these offsets, output n is byte n, relay 2 is byte 9, input n is byte 9 + n and RUN
        // is byte 16.
        Bytes p(18, 0);
        p[0] = 4;
        p[3] = 1;    // output 3
        p[9] = 2;    // relay 2 (any non-zero byte is on)
        p[10] = 1;   // input 1
        p[15] = 1;   // input 6
        p[16] = 1;   // RUN
        status::IoState s;
        QVERIFY(status::decodeIoState(p.data(), int(p.size()), s));
        QVERIFY(s.output(3) && !s.output(1) && !s.output(7));
        QVERIFY(s.relay(2) && !s.relay(1));
        QVERIFY(s.input(1) && s.input(6) && !s.input(2));
        QVERIFY(s.run() && !s.stop());
        // A 17-byte reply is refused.
        QVERIFY(!status::decodeIoState(p.data(), 17, s));
    }
};

KV512_TEST_MAIN(StatusRepliesTest)
#include "tst_statusreplies.moc"
