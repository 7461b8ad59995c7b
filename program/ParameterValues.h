#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kv512 {

// Ranges the indexer accepts for the values typed into the parameter dialog.
inline constexpr double MaxSpeed = 31234.740234375;       // rev/s
inline constexpr double MaxAcceleration = 543263.8125;    // rev/s^2
inline constexpr std::int32_t MaxPosition = 8388607;      // steps
inline constexpr std::int32_t MaxWaitMs = 86400000;
inline constexpr std::int32_t MaxCounter = 65535;
inline constexpr std::int32_t MaxStepDivision = 256;
inline constexpr std::int32_t MaxStepsPerRevolution = 1600;
inline constexpr int MaxMessageLength = 7;

// A decimal number with the default locale's decimal separator.
std::optional<double> parseDecimal(const QString &text);
// A whole number (optional sign, digits, surrounding blanks allowed).
std::optional<std::int64_t> parseWhole(const QString &text);

enum class SpeedRange { Unsigned, Signed, Acceleration };

// A speed or acceleration as it is stored: the clamped value in single
// precision, printed with up to 15 significant digits (`text`, in the
// locale's notation) and that text converted to milli-units.
struct SpeedValue
{
    QString text;
    std::int32_t milli = 0;
};
double clampSpeed(double value, SpeedRange range);
SpeedValue speedValue(double clamped);
// Parse, clamp and convert; nothing when the text is no number.
std::optional<SpeedValue> convertSpeed(const QString &text, SpeedRange range);

// Whole-number fields: parse and clamp to lo..hi.
std::optional<std::int32_t> convertWhole(const QString &text, std::int32_t lo, std::int32_t hi);

// A jump target typed with `count` commands in the program: a line more than
// one past the end becomes the last line; a line below 1 is refused.
std::optional<std::int32_t> convertJumpLine(const QString &text, int count);

// A USB message: at most 7 characters, one byte each in code page 1250.
QByteArray encodeMessage(const QString &text);
QString decodeMessage(const QByteArray &bytes);

// A milli-unit value as the listing shows it: two decimals, locale separator.
QString milliText(std::int64_t milli);

} // namespace kv512
