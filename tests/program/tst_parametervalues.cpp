/*
 * Checks the converters that turn typed text into program parameter values. convertSpeed parses a
 * number with a comma as the decimal separator and clamps it to the limit of its SpeedRange. It
 * returns both the milli units and the text of the value kept as a single-precision float.
 * convertWhole and convertJumpLine clamp whole numbers, encodeMessage and decodeMessage handle
 * message bytes, and milliText formats milli units for display. Each data function feeds rows to
 * its slot through QFETCH, and a refused input is an empty optional.
 */
#include "TestMain.h"

#include "program/ParameterValues.h"

using namespace kv512;

class ParameterValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void speed_parsesLocaleClampsAndStoresMilliUnits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("milli");
        QTest::addColumn<QString>("text");
        // The ranges travel through the table as ints and are cast back to SpeedRange in the test
        // slot.
        const int u = int(SpeedRange::Unsigned), s = int(SpeedRange::Signed), a = int(SpeedRange::Acceleration);
        // 2,3 has no exact float: as a float it is 2.29999995..., so times 1000 truncates to 2299,
        // and the text shows that float, not what was typed.
        QTest::newRow("2,3 single precision") << "2,3" << u << true << 2299 << "2,29999995231628";
        QTest::newRow("1,5") << "1,5" << u << true << 1500 << "1,5";
        // Anything above the unsigned limit 31234.740234375 is stored as that limit, 31234740
        // milli units, and is not refused.
        QTest::newRow("above the limit") << "99999" << u << true << 31234740 << "31234,740234375";
        // In the Unsigned range a negative speed is clamped to zero rather than refused, while the
        // Signed range keeps the sign.
        QTest::newRow("negative v_min") << "-5" << u << true << 0 << "0";
        QTest::newRow("v_dest below the limit") << "-99999" << s << true << -31234740 << "-31234,740234375";
        QTest::newRow("v_dest negative") << "-0,25" << s << true << -250 << "-0,25";
        QTest::newRow("a_max above the limit") << "1000000" << a << true << 543263812 << "543263,8125";
        // Only the comma is taken as the separator, so a point makes the whole text invalid.
        QTest::newRow("point is no separator here") << "2.3" << u << false << 0 << "";
        QTest::newRow("letters") << "abc" << u << false << 0 << "";
        QTest::newRow("empty") << "" << u << false << 0 << "";
    }
    void speed_parsesLocaleClampsAndStoresMilliUnits()
    {
        QFETCH(QString, typed);
        QFETCH(int, range);
        QFETCH(bool, accepted);
        QFETCH(int, milli);
        QFETCH(QString, text);
        const auto value = convertSpeed(typed, static_cast<SpeedRange>(range));
        QCOMPARE(value.has_value(), accepted);
        // milli and text are compared only for rows that were accepted.
        if (value) {
            QCOMPARE(value->milli, milli);
            QCOMPARE(value->text, text);
        }
    }

    void whole_clampsToRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("stored");
        QTest::newRow("go_to below") << "-9000000" << -8388607 << 8388607 << true << -8388607;
        QTest::newRow("go_to above") << "9000000" << -8388607 << 8388607 << true << 8388607;
        QTest::newRow("go_to -100") << "-100" << -8388607 << 8388607 << true << -100;
        QTest::newRow("wait above") << "90000000" << 0 << 86400000 << true << 86400000;
        QTest::newRow("wait negative") << "-1" << 0 << 86400000 << true << 0;
        QTest::newRow("counter above") << "70000" << 0 << 65535 << true << 65535;
        // Text too long for 32 bits is still accepted and clamped to hi, not refused.
        QTest::newRow("beyond 32 bits") << "99999999999" << 0 << 65535 << true << 65535;
        // lo need not be zero: with a range of 1..256 a typed 0 is stored as 1.
        QTest::newRow("division 0") << "0" << 1 << 256 << true << 1;
        QTest::newRow("division 300") << "300" << 1 << 256 << true << 256;
        QTest::newRow("steps 5000") << "5000" << 1 << 1600 << true << 1600;
        // Only whole numbers pass; a decimal is refused instead of rounded.
        QTest::newRow("decimal is not whole") << "1,5" << 0 << 100 << false << 0;
        QTest::newRow("empty") << "" << 0 << 100 << false << 0;
    }
    void whole_clampsToRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(bool, accepted);
        QFETCH(int, stored);
        const auto value = convertWhole(typed, lo, hi);
        QCOMPARE(value.has_value(), accepted);
        if (value)
            QCOMPARE(*value, stored);
    }

    void jumpLine_pastTheEndBecomesLastAndBelowOneIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stored"); // 0 = refused
        // With 5 lines, targets up to 6 (one past the end) are kept as typed, and larger ones
        // become 5.
        QTest::newRow("9 with 5") << "9" << 5 << 5;
        QTest::newRow("6 with 5 (one past the end)") << "6" << 5 << 6;
        QTest::newRow("1 with 5") << "1" << 5 << 1;
        QTest::newRow("0 refused") << "0" << 5 << 0;
        QTest::newRow("-3 refused") << "-3" << 5 << 0;
        QTest::newRow("1 with empty program") << "1" << 0 << 1;
        // With no lines, 1 is still kept, but 2 ends up as 0, which reads the same as refused.
        QTest::newRow("2 with empty program") << "2" << 0 << 0;
        QTest::newRow("not a number") << "x" << 5 << 0;
    }
    void jumpLine_pastTheEndBecomesLastAndBelowOneIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(int, count);
        QFETCH(int, stored);
        const auto value = convertJumpLine(typed, count);
        QCOMPARE(value.value_or(0), stored);
    }

    void message_isCutToSevenBytesOfCodePage1250()
    {
        // Each of the eight characters takes one byte in code page 1250, so cutting to seven bytes
        // drops only the final '2', and decoding gives back the cut text.
        const QByteArray bytes = encodeMessage(QStringLiteral("Zażółć12"));
        QCOMPARE(bytes, QByteArray("Za\xBF\xF3\xB3\xE6" "1"));
        QCOMPARE(decodeMessage(bytes), QStringLiteral("Zażółć1"));
        // An empty string encodes to no bytes at all.
        QCOMPARE(encodeMessage(QString()), QByteArray());
    }

    void milliText_showsTwoDecimalsWithLocaleSeparator()
    {
        QCOMPARE(milliText(1500), QStringLiteral("1,50"));
        QCOMPARE(milliText(-250), QStringLiteral("-0,25"));
        QCOMPARE(milliText(31234740), QStringLiteral("31234,74"));
        // 2299 milli units show as 2,30: the display rounds to two decimals, while the stored
        // value stays truncated.
        QCOMPARE(milliText(2299), QStringLiteral("2,30"));
    }
};

KV512_TEST_MAIN(ParameterValuesTest)
#include "tst_parametervalues.moc"
