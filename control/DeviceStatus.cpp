#include "control/DeviceStatus.h"

#include "protocol/StatusReplies.h"

#include <algorithm>
#include <cmath>

namespace kv512 {

namespace {

constexpr int SpeedDecimals = 3;
constexpr int SignificantDigits = 7;

} // namespace

// The reply layouts and their arithmetic are the protocol's (one copy, shared
// with the command-line tool); this adds the motor data and the texts.

std::int32_t decodePosition(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    const std::uint8_t b[] = {b0, b1, b2};
    return status::signed24(b);
}

std::int32_t decodeSpeedRegister(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    const std::uint8_t b[] = {b0, b1, b2};
    return status::speedRegister(b);
}

float speedRevPerSecond(std::int32_t raw, const MotorConfig &motor)
{
    return status::revolutionsPerSecond(raw, motor.stepsPerRevolution, motor.stepDivision);
}

std::optional<MotorState> decodeMotorState(std::span<const std::uint8_t> p, const MotorConfigs &motors)
{
    status::MotorState decoded;
    if (!status::decodeMotorState(p.data(), int(p.size()), decoded))
        return std::nullopt;
    MotorState s;
    for (std::size_t m = 0; m < s.position.size(); ++m) {
        s.position[m] = decoded.position[m];
        s.speedRaw[m] = decoded.speedRegister[m];
        s.speed[m] = speedRevPerSecond(s.speedRaw[m], motors[m]);
    }
    return s;
}

std::optional<std::array<bool, payload::iostate::LampCount>> decodeIoState(std::span<const std::uint8_t> p)
{
    status::IoState decoded;
    if (!status::decodeIoState(p.data(), int(p.size()), decoded))
        return std::nullopt;
    return decoded.lamp;
}

QString positionText(std::int32_t steps)
{
    return QString::number(steps);
}

QString speedText(float revPerSecond, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    if (revPerSecond == 0.0f)
        return l.toString(0.0, 'f', 3);
    // Half a thousandth is added, then the value is shown with three
    // decimals and seven significant digits at most (from 10000 up the last
    // decimals are zeros): the displayed speed leans half a step upwards,
    // 0.95367 shows 0,954 and -0.95367 shows -0,953.
    const double shifted = double(revPerSecond) + 0.0005;
    int intDigits = 1;
    for (double a = std::fabs(shifted); a >= 10.0 && intDigits < SignificantDigits; a /= 10.0)
        ++intDigits;
    const int decimals = std::min(SpeedDecimals, SignificantDigits - intDigits);
    QString text = l.toString(shifted, 'f', decimals);
    if (decimals == 0)
        text += l.decimalPoint();
    text += QString(SpeedDecimals - decimals, l.zeroDigit().at(0));
    return text;
}

} // namespace kv512
