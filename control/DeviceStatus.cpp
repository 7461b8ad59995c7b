#include "control/DeviceStatus.h"

#include <algorithm>
#include <cmath>

namespace kv512 {

namespace {

constexpr std::int32_t SpeedFieldSpan = 4096;   // a 12-bit register
constexpr std::int32_t SpeedNegativeFrom = 2048;
// Seconds of one speed register count: the clock over 16 x 2048 x 32.
constexpr float RegisterRevScale = 15.2587890625f;
constexpr int SpeedDecimals = 3;
constexpr int SignificantDigits = 7;

} // namespace

std::int32_t decodePosition(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    std::int32_t x = b0 * 65536 + b1 * 256 + b2;
    if (b0 & 0x80)
        x -= 16777216;
    return x;
}

std::int32_t decodeSpeedRegister(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    std::int32_t raw = b0 * 65536 + b1 * 256 + b2;
    if (raw >= SpeedNegativeFrom)
        raw -= SpeedFieldSpan;
    return raw;
}

float speedRevPerSecond(std::int32_t raw, const MotorConfig &motor)
{
    const float stepsPerRev = float(motor.stepsPerRevolution) * float(motor.stepDivision);
    return float(raw) * RegisterRevScale / stepsPerRev;
}

std::optional<MotorState> decodeMotorState(std::span<const std::uint8_t> p, const MotorConfigs &motors)
{
    using namespace payload::motorstate;
    if (p.size() < std::size_t(Size))
        return std::nullopt;
    MotorState s;
    for (int m = 0; m < Motors; ++m) {
        const std::size_t x = std::size_t(Positions + m * FieldSize);
        const std::size_t v = std::size_t(Speeds + m * FieldSize);
        s.position[std::size_t(m)] = decodePosition(p[x], p[x + 1], p[x + 2]);
        s.speedRaw[std::size_t(m)] = decodeSpeedRegister(p[v], p[v + 1], p[v + 2]);
        s.speed[std::size_t(m)] = speedRevPerSecond(s.speedRaw[std::size_t(m)], motors[std::size_t(m)]);
    }
    return s;
}

std::optional<std::array<bool, payload::iostate::LampCount>> decodeIoState(std::span<const std::uint8_t> p)
{
    using namespace payload::iostate;
    if (p.size() < std::size_t(Size))
        return std::nullopt;
    std::array<bool, LampCount> lamps{};
    for (int k = 0; k < LampCount; ++k)
        lamps[std::size_t(k)] = p[std::size_t(Lamps + k)] != 0;
    return lamps;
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
