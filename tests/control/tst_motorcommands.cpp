// What the control dialog sends: the value conversions and the five payload
// bytes of codes 4-9, 28 and 29, the output command of code 3, and the
// one-motor rule, read back from the frames the link writes.

#include "TestMain.h"

#include "LinkRig.h"
#include "control/DirectControl.h"
#include "control/MotorCommands.h"

using namespace kv512;
using test::Bytes;

// The enum and the array alias must be declared as metatypes before QTest::addColumn and QFETCH
// can carry them as test data columns.
Q_DECLARE_METATYPE(kv512::ControlKind)
using Motors = std::array<bool, 3>;
Q_DECLARE_METATYPE(Motors)

namespace {

// Builds a config set where only the given motor (1-based, so motor 1 fills index 0) has the
// requested divider and steps per revolution. The other two stay value-initialised, which is
// harmless because only the chosen motor's config feeds the conversion.
MotorConfigs motorsWith(int motor, int spr, int div)
{
    MotorConfigs m{};
    // MotorConfig takes the divider first and steps per revolution second, the same order as
    // `standard{8, 200}` further down.
    m[std::size_t(motor - 1)] = MotorConfig{div, spr};
    return m;
}

} // namespace

class MotorCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // A Polish default locale makes the comma the decimal separator. That is why "0,5" parses in
    // the rows below while "1.5" is rejected as unreadable.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

    void typedValue_becomesItsPayload_data()
    {
        QTest::addColumn<ControlKind>("kind");
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("spr");
        QTest::addColumn<int>("div");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Bytes>("payload");

        const auto Vmin = ControlKind::Vmin, Vmax = ControlKind::Vmax, Amax = ControlKind::Amax,
                   Vdest = ControlKind::Vdest, Xdest = ControlKind::Xdest;
        // Each payload is the motor number followed by the value as a big-endian 32-bit two's
        // complement integer. Speed and acceleration of zero or below are raised to 1 before
        // sending.
        QTest::newRow("vmin 0 is sent as 1") << Vmin << 1 << 200 << 8 << "0" << Bytes{1, 0, 0, 0, 1};
        QTest::newRow("vmin below zero is sent as 1") << Vmin << 1 << 200 << 8 << "-5" << Bytes{1, 0, 0, 0, 1};
        // 10 rev/s × 200 steps × divider 8 gives register 1048.576, which is truncated to 1048 =
        // 0x418, so the bytes are 00 00 04 18.
        QTest::newRow("vdest 10 rev/s gives 1048") << Vdest << 1 << 200 << 8 << "10" << Bytes{1, 0x00, 0x00, 0x04, 0x18};
        QTest::newRow("vdest 1 rev/s gives 104") << Vdest << 1 << 200 << 8 << "1" << Bytes{1, 0, 0, 0, 104};
        QTest::newRow("vdest 50 clamps to 2047") << Vdest << 1 << 200 << 8 << "50" << Bytes{1, 0, 0, 0x07, 0xFF};
        // -3 rev/s gives -314.57…, truncated to -314. In 32-bit two's complement that is FF FF FE
        // C6.
        QTest::newRow("vdest -3 gives -314") << Vdest << 1 << 200 << 8 << "-3" << Bytes{1, 0xFF, 0xFF, 0xFE, 0xC6};
        QTest::newRow("vdest far below clamps to -2047") << Vdest << 2 << 200 << 8 << "-1000" << Bytes{2, 0xFF, 0xFF, 0xF8, 0x01};
        // -0,5 gives -52.4288. Truncation moves toward zero, so the result is -52 (0xFFFFFFCC),
        // not -53.
        QTest::newRow("vdest -0,5 truncates toward zero (-52)") << Vdest << 1 << 200 << 8 << "-0,5" << Bytes{1, 0xFF, 0xFF, 0xFF, 0xCC};
        QTest::newRow("vdest 2 on 400 x 16 gives 838") << Vdest << 3 << 400 << 16 << "2" << Bytes{3, 0, 0, 0x03, 0x46};
        QTest::newRow("vmax 0,5 with a decimal comma") << Vmax << 2 << 200 << 8 << "0,5" << Bytes{2, 0, 0, 0, 52};
        QTest::newRow("vmax above the register clamps") << Vmax << 1 << 200 << 8 << "99999" << Bytes{1, 0, 0, 0x07, 0xFF};
        QTest::newRow("amax 100 gives 9") << Amax << 1 << 200 << 8 << "100" << Bytes{1, 0, 0, 0, 9};
        QTest::newRow("amax 0 is sent as 1") << Amax << 1 << 200 << 8 << "0" << Bytes{1, 0, 0, 0, 1};
        QTest::newRow("amax huge clamps to 2047") << Amax << 1 << 200 << 8 << "100000000" << Bytes{1, 0, 0, 0x07, 0xFF};
        // Positions are plain step counts clamped to ±8388607, the largest magnitude a signed
        // 24-bit value holds. Speeds and acceleration are clamped to ±2047 instead.
        QTest::newRow("xdest 10000000 clamps to 8388607") << Xdest << 1 << 200 << 8 << "10000000" << Bytes{1, 0x00, 0x7F, 0xFF, 0xFF};
        QTest::newRow("xdest -10000000 clamps to -8388607") << Xdest << 1 << 200 << 8 << "-10000000" << Bytes{1, 0xFF, 0x80, 0x00, 0x01};
        QTest::newRow("xdest -2 in steps, no conversion") << Xdest << 2 << 400 << 16 << "-2" << Bytes{2, 0xFF, 0xFF, 0xFF, 0xFE};
        // Blanks around the number are trimmed before parsing, so " 1234 " yields 1234 = 0x4D2.
        QTest::newRow("xdest with blanks around") << Xdest << 3 << 200 << 8 << " 1234 " << Bytes{3, 0, 0, 0x04, 0xD2};
    }
    void typedValue_becomesItsPayload()
    {
        QFETCH(ControlKind, kind);
        QFETCH(int, motor);
        QFETCH(int, spr);
        QFETCH(int, div);
        QFETCH(QString, text);
        QFETCH(Bytes, payload);

        test::LinkRig rig;
        rig.connect();
        // The conversion reads the chosen motor's config, so the MotorConfigs must outlive the
        // DirectControl built on it.
        const MotorConfigs motors = motorsWith(motor, spr, div);
        DirectControl control(rig.device, motors);
        // Exactly one motor is marked, because any other count is refused with NotOneMotor before
        // a payload is built.
        std::array<bool, 3> chosen{};
        chosen[std::size_t(motor - 1)] = true;

        // The last argument is the mode index, which matters only for ControlKind::Mode. Value
        // kinds take their number from the text instead.
        QCOMPARE(control.send(kind, chosen, text, 0), DirectControl::Outcome::Sent);
        const auto frames = rig.sent();
        QCOMPARE(frames.size(), std::size_t(1));
        // The frame's message code is the ControlKind's own numeric value; no separate mapping
        // table is involved.
        QCOMPARE(frames[0].first, std::uint8_t(kind));
        QCOMPARE(frames[0].second, payload);
    }

    void textThatIsNoNumber_sendsNothing_data()
    {
        QTest::addColumn<ControlKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("speed, empty") << ControlKind::Vdest << "";
        QTest::newRow("speed, letters") << ControlKind::Vmax << "abc";
        QTest::newRow("speed, point instead of the comma") << ControlKind::Vmin << "1.5";
        QTest::newRow("speed, not finite") << ControlKind::Vdest << "inf";
        QTest::newRow("acceleration, two numbers") << ControlKind::Amax << "1 2";
        QTest::newRow("position, a fraction") << ControlKind::Xdest << "1,5";
        QTest::newRow("position, letters") << ControlKind::Xdest << "x12";
    }
    void textThatIsNoNumber_sendsNothing()
    {
        QFETCH(ControlKind, kind);
        QFETCH(QString, text);
        test::LinkRig rig;
        rig.connect();
        // Default configs are enough here because the text is rejected before any conversion uses
        // them.
        const MotorConfigs motors{};
        DirectControl control(rig.device, motors);
        // Unreadable text yields Unreadable and leaves the driver with no writes at all, not even
        // a partial frame.
        QCOMPARE(control.send(kind, {true, false, false}, text, 0), DirectControl::Outcome::Unreadable);
        QVERIFY(rig.driver.writes().empty());
    }

    void modeAndJog_payloads_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("motor");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        QTest::addColumn<Bytes>("payload");
        // For mode, the combo index goes unchanged into byte 1 and bytes 2-4 stay zero. For a jog,
        // the distance is the index plus one, big-endian in bytes 1-4: index 499 sends 500 =
        // 0x01F4.
        QTest::newRow("mode Velocity, motor 2") << "mode" << 2 << 2 << int(MsgSetMode) << Bytes{2, 2, 0, 0, 0};
        QTest::newRow("mode Ramp, motor 1") << "mode" << 1 << 0 << int(MsgSetMode) << Bytes{1, 0, 0, 0, 0};
        QTest::newRow("jog forward 500, motor 3") << "up" << 3 << 499 << int(MsgJogUp) << Bytes{3, 0, 0, 0x01, 0xF4};
        QTest::newRow("jog back 1, motor 1") << "down" << 1 << 0 << int(MsgJogDown) << Bytes{1, 0, 0, 0, 1};
        QTest::newRow("jog back 1000, motor 2") << "down" << 2 << 999 << int(MsgJogDown) << Bytes{2, 0, 0, 0x03, 0xE8};
    }
    void modeAndJog_payloads()
    {
        QFETCH(QString, action);
        QFETCH(int, motor);
        QFETCH(int, index);
        QFETCH(int, code);
        QFETCH(Bytes, payload);
        test::LinkRig rig;
        rig.connect();
        const MotorConfigs motors{};
        DirectControl control(rig.device, motors);
        std::array<bool, 3> chosen{};
        chosen[std::size_t(motor - 1)] = true;
        // Mode goes through send() with empty text. Jogs go through jog(), whose flag picks
        // MsgJogUp when true and MsgJogDown when false.
        const auto outcome = action == QLatin1String("mode") ? control.send(ControlKind::Mode, chosen, QString(), index)
                                                              : control.jog(action == QLatin1String("up"), chosen, index);
        QCOMPARE(outcome, DirectControl::Outcome::Sent);
        const auto frames = rig.sent();
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(int(frames[0].first), code);
        QCOMPARE(frames[0].second, payload);
    }

    void notExactlyOneMotor_isRefusedBeforeAnythingIsBuilt_data()
    {
        QTest::addColumn<Motors>("motors");
        QTest::newRow("none") << Motors{false, false, false};
        QTest::newRow("two") << Motors{true, false, true};
        QTest::newRow("three") << Motors{true, true, true};
    }
    void notExactlyOneMotor_isRefusedBeforeAnythingIsBuilt()
    {
        QFETCH(Motors, motors);
        test::LinkRig rig;
        rig.connect();
        const MotorConfigs configs{};
        DirectControl control(rig.device, configs);
        // Even unreadable text: the motor test comes first.
        QCOMPARE(control.send(ControlKind::Vdest, motors, QStringLiteral("abc"), 0),
                 DirectControl::Outcome::NotOneMotor);
        QCOMPARE(control.jog(true, motors, 4), DirectControl::Outcome::NotOneMotor);
        QVERIFY(rig.driver.writes().empty());
    }

    void linkDown_buildsButTransmitsNothing()
    {
        // The rig is never connected in this test.
        test::LinkRig rig;
        const MotorConfigs configs{};
        DirectControl control(rig.device, configs);
        // With the link down, send() still reports Sent and keeps the built message in
        // lastMessage(). Nothing reaches the driver and no status line is posted.
        QCOMPARE(control.send(ControlKind::Xdest, {false, true, false}, QStringLiteral("100"), 0),
                 DirectControl::Outcome::Sent);
        QCOMPARE(control.lastMessage().payload, (std::array<std::uint8_t, 5>{2, 0, 0, 0, 100}));
        QVERIFY(rig.driver.writes().empty());
        QVERIFY(rig.host.statuses.isEmpty());
    }

    void outputCommand_payload_data()
    {
        QTest::addColumn<int>("output");
        QTest::addColumn<bool>("on");
        QTest::addColumn<Bytes>("payload");
        // The output payload is only three bytes: a fixed leading 4, the output number, and 1 for
        // on or 0 for off.
        QTest::newRow("relay 1 on") << 8 << true << Bytes{4, 8, 1};
        QTest::newRow("relay 1 off") << 8 << false << Bytes{4, 8, 0};
        QTest::newRow("output 1 on") << 1 << true << Bytes{4, 1, 1};
        QTest::newRow("relay 2 on") << 9 << true << Bytes{4, 9, 1};
    }
    void outputCommand_payload()
    {
        QFETCH(int, output);
        QFETCH(bool, on);
        QFETCH(Bytes, payload);
        const auto p = outputPayload(output, on);
        QCOMPARE(Bytes(p.begin(), p.end()), payload);
    }

    void registerValues_beforeTruncation()
    {
        const MotorConfig standard{8, 200};
        // QCOMPARE on doubles is fuzzy, so the exact 1048.576 passes. The other two are checked
        // against explicit tolerances. Both speed rows keep one ratio: 16000 (10·200·8) gives
        // 1048.576 and 12800 (2·400·16) gives 838.8608.
        QCOMPARE(speedRegisterValue(10, standard), 1048.576);
        QVERIFY(qAbs(speedRegisterValue(2, MotorConfig{16, 400}) - 838.8608) < 1e-9);
        // 9.4199 is the unrounded register value. The payload test shows it truncated to 9.
        QVERIFY(qAbs(accelerationRegisterValue(100, standard) - 9.4199) < 1e-4);
    }
};

KV512_TEST_MAIN(MotorCommandsTest)
#include "tst_motorcommands.moc"
