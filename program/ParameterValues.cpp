/*
 * Converts between the text typed into the parameter fields and the values stored in command
 * records, and back into text for display. Decimal input is read in the default locale, clamped to
 * its range, rounded to single precision and turned into milli-units. Whole numbers and jump
 * targets are clamped or refused. Messages pass through code page 1250.
 */
#include "program/ParameterValues.h"

#include "program/MilliUnits.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cmath>

namespace kv512 {

namespace {
// Numbers printed with this locale have no group separators.
QLocale numberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}
} // namespace

std::optional<double> parseDecimal(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseWhole(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

double clampSpeed(double value, SpeedRange range)
{
    switch (range) {
    case SpeedRange::Unsigned:
        // convertSpeed filters out non-finite input before this clamp is reached.
        return value <= 0 ? 0.0 : (value >= MaxSpeed ? MaxSpeed : value);
    case SpeedRange::Signed:
        return value <= -MaxSpeed ? -MaxSpeed : (value >= MaxSpeed ? MaxSpeed : value);
    case SpeedRange::Acceleration:
        return value <= 0 ? 0.0 : (value >= MaxAcceleration ? MaxAcceleration : value);
    }
    // Reached only for a value outside the listed enumerators.
    return 0.0;
}

SpeedValue speedValue(double clamped)
{
    const QLocale locale = numberLocale();
    SpeedValue result;
    // milli is derived from the printed text, so the stored value matches what is shown: 2.3
    // becomes single 2.29999995231628, printed that way, and stored as 2299.
    result.text = locale.toString(static_cast<double>(static_cast<float>(clamped)), 'g', 15);
    result.milli = toMilliUnits(locale.toDouble(result.text));
    return result;
}

std::optional<SpeedValue> convertSpeed(const QString &text, SpeedRange range)
{
    const auto value = parseDecimal(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return speedValue(clampSpeed(*value, range));
}

std::optional<std::int32_t> convertWhole(const QString &text, std::int32_t lo, std::int32_t hi)
{
    const auto value = parseWhole(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(*value, lo, hi));
}

std::optional<std::int32_t> convertJumpLine(const QString &text, int count)
{
    const auto value = parseWhole(text);
    if (!value)
        return std::nullopt;
    std::int64_t line = *value;
    // With count 10: typed 12 becomes 10, typed 11 stays 11, and 0 or below is refused. With count
    // 0, any value ends at 0 and is refused.
    if (line - 1 > count)
        line = count;
    if (line < 1)
        return std::nullopt;
    return static_cast<std::int32_t>(line);
}

QByteArray encodeMessage(const QString &text)
{
    QStringEncoder encoder("windows-1250");
    // Characters are cut before encoding as well as bytes after it.
    QByteArray bytes = encoder.encode(text.left(MaxMessageLength));
    // Every character of the code page is one byte; anything unmappable has
    // already become a substitute byte, so the cut only guards the length.
    return bytes.left(MaxMessageLength);
}

QString decodeMessage(const QByteArray &bytes)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(bytes);
}

QString milliText(std::int64_t milli)
{
    // Two decimals, rounded to at most seven significant digits first.
    const double value = QString::number(milli * 0.001, 'g', 7).toDouble();
    return numberLocale().toString(value, 'f', 2);
}

} // namespace kv512
