// The code 1 and code 2 replies decoded: 24-bit positions, 12-bit speed
// registers in revolutions per second, the motor view's texts and the lamps.

#include "TestMain.h"

#include "control/DeviceStatus.h"

#include <vector>

using namespace kv512;
using Bytes = std::vector<std::uint8_t>;

// A Polish locale is kept here so tests can also pass it explicitly to speedText.
class DeviceStatusTest : public QObject
{
    Q_OBJECT

    const QLocale polish{QLocale::Polish, QLocale::Poland};

private slots:
    // Set once before any test, so speedText without a locale argument uses a decimal comma.
    void initTestCase() { QLocale::setDefault(polish); }

    void position_24bitTwosComplement_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("text");
        // Three bytes, most significant first, with the sign in the top bit: 0xFFFFFE minus
        // 0x1000000 gives -2.
        QTest::newRow("FF FF FE") << Bytes{0xFF, 0xFF, 0xFE} << -2 << "-2";
        QTest::newRow("00 01 00") << Bytes{0x00, 0x01, 0x00} << 256 << "256";
        // 0x800000 is the smallest value, -8388608; 0x7FFFFF is the largest, 8388607.
        QTest::newRow("80 00 00") << Bytes{0x80, 0x00, 0x00} << -8388608 << "-8388608";
        QTest::newRow("7F FF FF") << Bytes{0x7F, 0xFF, 0xFF} << 8388607 << "8388607";
        QTest::newRow("zero") << Bytes{0, 0, 0} << 0 << "0";
        QTest::newRow("FF FF FF") << Bytes{0xFF, 0xFF, 0xFF} << -1 << "-1";
        // 0x12D687 is 1234567, and the text has no thousands separator even under the Polish
        // locale.
        QTest::newRow("large, no group separator") << Bytes{0x12, 0xD6, 0x87} << 1234567 << "1234567";
    }
    void position_24bitTwosComplement()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, steps);
        QFETCH(QString, text);
        QCOMPARE(decodePosition(bytes[0], bytes[1], bytes[2]), steps);
        QCOMPARE(positionText(steps), text);
    }

    void speed_registerToRevolutionsAndText_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("spr");
        QTest::addColumn<int>("div");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("text");
        // The register is 12 bits from the low four bits of the middle byte and the last byte:
        // 0x064 is 100, and 100 × 15.2587890625 / (200 × 8) ≈ 0.9537, shown as "0,954".
        QTest::newRow("00 00 64 (100)") << Bytes{0, 0, 0x64} << 200 << 8 << 100 << "0,954";
        // 0xF9C has bit 11 set, so 3996 − 4096 gives -100.
        QTest::newRow("00 0F 9C (-100)") << Bytes{0, 0x0F, 0x9C} << 200 << 8 << -100 << "-0,953";
        QTest::newRow("zero") << Bytes{0, 0, 0} << 200 << 8 << 0 << "0,000";
        // 0x7FF, 2047, is the largest positive register value; 0x800 wraps to -2048.
        QTest::newRow("2047, the top") << Bytes{0, 0x07, 0xFF} << 200 << 8 << 2047 << "19,522";
        QTest::newRow("2048 is -2048") << Bytes{0, 0x08, 0x00} << 200 << 8 << -2048 << "-19,531";
        QTest::newRow("one count on a fine motor") << Bytes{0, 0, 1} << 1600 << 256 << 1 << "0,001";
        QTest::newRow("full speed, one step per rev") << Bytes{0, 0x07, 0xFF} << 1 << 1 << 2047 << "31234,740";
        // 0x346 is 838, and 838 × 15.2587890625 / 6400 ≈ 1.998.
        QTest::newRow("400 x 16") << Bytes{0, 0x03, 0x46} << 400 << 16 << 838 << "1,998";
    }
    void speed_registerToRevolutionsAndText()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, spr);
        QFETCH(int, div);
        QFETCH(int, raw);
        QFETCH(QString, text);
        QCOMPARE(decodeSpeedRegister(bytes[0], bytes[1], bytes[2]), raw);
        // MotorConfig is built with the divisor first, then the steps per revolution.
        QCOMPARE(speedText(speedRevPerSecond(raw, MotorConfig{div, spr})), text);
    }

    void speed_isSinglePrecision()
    {
        const float v = speedRevPerSecond(100, MotorConfig{8, 200});
        // The result is computed in float: raw times 15.2587890625 over steps per revolution times
        // divisor, 200 × 8 = 1600 here.
        QCOMPARE(v, 100.0f * 15.2587890625f / 1600.0f);
    }

    void speedText_followsTheLocale()
    {
        // Three decimals, even for zero, with the locale's separator: C gives a point, Polish a
        // comma.
        QCOMPARE(speedText(1.7f, QLocale::c()), QStringLiteral("1.701"));
        QCOMPARE(speedText(0.0f, QLocale::c()), QStringLiteral("0.000"));
        QCOMPARE(speedText(1.7f, polish), QStringLiteral("1,701"));
    }

    void motorState_wholeReply()
    {
        // A leading byte, three 3-byte positions (bytes 1–9), then three 3-byte speed registers
        // (bytes 10–18): 19 bytes.
        const Bytes payload{4,
                            0xFF, 0xFF, 0xFE, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,
                            0x00, 0x00, 0x64, 0x00, 0x0F, 0x9C, 0x00, 0x00, 0x00};
        MotorConfigs motors{};
        // Motor 2's speed register is zero, so its text is "0,000".
        motors[2] = MotorConfig{16, 400};
        const auto s = decodeMotorState(payload, motors);
        QVERIFY(s);
        QCOMPARE(s->position, (std::array<std::int32_t, 3>{-2, 256, -8388608}));
        QCOMPARE(s->speedRaw, (std::array<std::int32_t, 3>{100, -100, 0}));
        QCOMPARE(speedText(s->speed[0]), QStringLiteral("0,954"));
        QCOMPARE(speedText(s->speed[1]), QStringLiteral("-0,953"));
        QCOMPARE(speedText(s->speed[2]), QStringLiteral("0,000"));
    }

    void motorState_speedUsesEachMotorsData()
    {
        Bytes payload(19, 0);
        // Byte 12 + 3m is the last byte of motor m's register (12, 15, 18), giving a raw value of
        // 100 for each motor.
        for (int m = 0; m < 3; ++m)
            payload[std::size_t(12 + 3 * m)] = 100;
        // The same raw value under each motor's data: 200 × 16 halves 0,954 to 0,477, while 1 × 1
        // gives 100 × 15.2587890625 = 1525,879.
        MotorConfigs motors{MotorConfig{8, 200}, MotorConfig{16, 200}, MotorConfig{1, 1}};
        const auto s = decodeMotorState(payload, motors);
        QVERIFY(s);
        QCOMPARE(speedText(s->speed[0]), QStringLiteral("0,954"));
        QCOMPARE(speedText(s->speed[1]), QStringLiteral("0,477"));
        QCOMPARE(speedText(s->speed[2]), QStringLiteral("1525,879"));
    }

    void shortReplies_areNotDecoded()
    {
        // 18 bytes, one short of 19, are refused, as is a lone byte.
        QVERIFY(!decodeMotorState(Bytes(18, 0), MotorConfigs{}));
        QVERIFY(!decodeMotorState(Bytes{4}, MotorConfigs{}));
        // The I/O reply needs 18 bytes: 17 are refused, while 18 zeros decode with every lamp
        // dark.
        QVERIFY(!decodeIoState(Bytes(17, 1)));
        QVERIFY(decodeIoState(Bytes(18, 0)));
    }

    void ioState_anyNonZeroByteLights()
    {
        Bytes payload(18, 0);
        payload[0] = 0xFF;   // not read
        payload[1] = 1;
        // Any non-zero byte lights its lamp, not only 1: 0x80 and 2 do too.
        payload[12] = 0x80;
        payload[16] = 1;     // RUN
        payload[17] = 2;
        const auto lamps = decodeIoState(payload);
        QVERIFY(lamps);
        // Byte k maps to lamp k − 1, so bytes 1 to 17 give lamps 0 to 16.
        for (int k = 1; k <= 17; ++k)
            QCOMPARE((*lamps)[std::size_t(k - 1)], k == 1 || k == 12 || k == 16 || k == 17);
    }
};

KV512_TEST_MAIN(DeviceStatusTest)
#include "tst_devicestatus.moc"
