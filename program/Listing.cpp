/*
 * Turns command records into the listing's text. Each record becomes its command in a fixed form,
 * prefixed by its 1-based number and padded to LineWidth. The layout is either one column, or four
 * columns with motor commands in their motor's column and all other commands in the controller
 * column. build pairs each line with a colour carried over from the last record whose motor byte
 * has a colour. lineColours applies the same rule to raw bytes without making any text, so it must
 * give the same colours as build. Milli-unit fields print through milliText; the counter and the
 * motor labels are fixed-form strings.
 */
#include "program/Listing.h"

#include <QStringDecoder>

#include <cmath>

namespace kv512 {

namespace {

// Lies outside the 0xRRGGBB range, so it can never be a real line colour; it marks a motor byte
// that has no colour of its own.
constexpr std::uint32_t NoColour = 0xFFFFFFFFu;

QString onOff(std::uint8_t flag)
{
    // The closing parenthesis is part of the result, so callers end their text on it.
    return flag != 0 ? QStringLiteral("on)") : QStringLiteral("off)");
}

QString bit(std::uint8_t flag)
{
    return flag != 0 ? QStringLiteral("1") : QStringLiteral("0");
}

void padTo(QString &line, int column)
{
    // Only lengthens: a line already longer than the column is left as is, so padding never cuts
    // text.
    if (line.size() < column)
        line.append(QString(column - line.size(), QLatin1Char(' ')));
}

QString motorsText(const CommandRecord &r, const QString &name)
{
    QStringList motors;
    // p1..p3 flag motors 1..3. With no flag set the text is empty, and the line shows only its
    // number.
    for (int m = 1; m <= 3; ++m)
        if (r.p(m) != 0)
            motors << QStringLiteral("M%1").arg(m);
    if (motors.isEmpty())
        return {};
    return name + QLatin1Char('(') + motors.join(QStringLiteral("; ")) + QLatin1Char(')');
}

} // namespace

bool Listing::isKnownType(std::uint8_t type)
{
    // Counts every type numbered from CmdVmin to CmdWaitMotor, plus CmdClearMotor, which lies
    // outside that range.
    return (type >= CmdVmin && type <= CmdWaitMotor) || type == CmdClearMotor;
}

bool Listing::isMotorType(std::uint8_t type)
{
    switch (type) {
    case CmdVmin: case CmdVmax: case CmdVdest: case CmdAmax: case CmdGoTo:
    case CmdHome: case CmdBrake: case CmdStop: case CmdDriver:
        return true;
    default:
        return false;
    }
}

int Listing::motorColumn(int motor)
{
    switch (motor) {
    case 1: return 5;
    case 2: return 29;
    case 3: return 53;
    // For any other motor byte the column is the prefix width, so line() adds no padding and the
    // command follows the number directly.
    default: return PrefixWidth;
    }
}

std::uint32_t Listing::motorColour(std::uint8_t motor)
{
    switch (motor) {
    case 1: return 0x188ED6;
    case 2: return 0x7B282A;
    case 3: return 0x6DB231;
    // Motor 4 has a colour of its own (black) and so resets the carried colour; bytes 0 and 5..255
    // carry the previous colour on.
    case 4: return Black;
    default: return NoColour;
    }
}

QString Listing::linePrefix(int index)
{
    // index is 0-based; the number is index+1, zero-padded to three digits, so index 9 gives "010:
    // ".
    return QStringLiteral("%1: ").arg(index + 1, 3, 10, QLatin1Char('0'));
}

QString Listing::milliFieldText(std::uint8_t type, std::int32_t stored, const QLocale &locale)
{
    if (type == CmdVmin)
        return milliText(std::int64_t(static_cast<std::uint32_t>(stored)), locale);
    return milliText(stored, locale);
}

QString Listing::milliText(std::int64_t milli, const QLocale &locale)
{
    // Round to seven significant digits first, then show two decimals.
    double value = static_cast<double>(milli) * 0.001;
    if (value != 0.0) {
        // magnitude counts the digits before the point. For 1234 milli the value is 1.234,
        // magnitude is 1 and scale is 1e6, so the value stays 1.234 and then shows as 1.23. For
        // 123456789 milli the value is 123456.789, magnitude is 6 and scale is 10, giving
        // 123456.8, which shows as 123456.80.
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value)))) + 1;
        const double scale = std::pow(10.0, 7 - magnitude);
        value = std::round(value * scale) / scale;
    }
    value = std::round(value * 100.0) / 100.0;
    // -4 milli gives -0.004, which rounds to -0.0; that compares equal to zero, and the assignment
    // turns it into +0.0.
    if (value == 0.0)
        value = 0.0; // no "-0,00"
    QLocale plain(locale);
    // With no group separator the value stays a single token inside the parentheses.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', 2);
}

QString Listing::unknownText(std::uint8_t type)
{
    return QStringLiteral("nieznana komenda (typ %1)").arg(type);
}

QString Listing::commandText(const CommandRecord &r, const QLocale &locale)
{
    const QString m = QString::number(r.motor());
    // Value A as a signed decimal, for the commands whose parameter is a plain integer.
    const QString a = QString::number(r.valueA());
    switch (r.type()) {
    case CmdVmin:
        return QStringLiteral("v_min(M") + m + QStringLiteral("; ") + milliFieldText(CmdVmin, r.valueA(), locale)
             + QLatin1Char(')');
    case CmdVmax:
        return QStringLiteral("v_max(M") + m + QStringLiteral("; ") + milliText(r.valueA(), locale) + QLatin1Char(')');
    case CmdVdest:
        return QStringLiteral("v_dest(M") + m + QStringLiteral("; ") + milliText(r.valueA(), locale) + QLatin1Char(')');
    case CmdAmax:
        return QStringLiteral("a_max(M") + m + QStringLiteral("; ") + milliText(r.valueA(), locale) + QLatin1Char(')');
    case CmdEnable:
        return QStringLiteral("enable(") + onOff(r.p(1));
    case CmdWaitMs:
        return QStringLiteral("wait_ms(") + a + QLatin1Char(')');
    case CmdJumpLine:
        return QStringLiteral("jump_line(") + a + QLatin1Char(')');
    case CmdGoTo:
        return QStringLiteral("go_to(M") + m + QStringLiteral("; ") + a + QLatin1Char(')');
    case CmdHome:
        return QStringLiteral("home(M") + m + QStringLiteral("; ") + milliText(r.valueA(), locale)
             + QStringLiteral("; ") + milliText(r.valueB(), locale) + QLatin1Char(')');
    case CmdEnd:
        return QStringLiteral("end()");
    case CmdBrake:
        return QStringLiteral("brake(M") + m + QLatin1Char(')');
    case CmdStop:
        return QStringLiteral("stop(M") + m + QLatin1Char(')');
    case CmdCounter:
        return QStringLiteral("counter(") + a + QLatin1Char(')');
    case CmdCounterJump:
        return QStringLiteral("if(counter>0) jump_line(") + a + QLatin1Char(')');
    case CmdSetOut:
        // Outputs 0..7 show as outN, and higher numbers as pk counting from 1: p1 = 9 gives pk2.
        if (r.p(1) <= 7)
            return QStringLiteral("set_out(out") + QString::number(r.p(1)) + QStringLiteral(" = ") + onOff(r.p(2));
        return QStringLiteral("set_out(pk") + QString::number(r.p(1) - 7) + QStringLiteral(" = ") + onOff(r.p(2));
    case CmdInputJump:
        // p5 is the input number, p6 the level, and value A the target line.
        return QStringLiteral("if(in") + QString::number(r.p(5)) + QStringLiteral(" = ")
             + (r.p(6) != 0 ? QStringLiteral("on) jump_line(") : QStringLiteral("off) jump_line(")) + a
             + QLatin1Char(')');
    case CmdDriver: {
        // The division is big-endian over p3 and p4 (p3 = 1, p4 = 0 gives 256). The steps are the
        // low 16 bits of value B, and p1 and p2 show as 0 or 1.
        const int division = r.p(3) * 256 + r.p(4);
        const int steps = static_cast<int>(static_cast<std::uint32_t>(r.valueB()) & 0xFFFFu);
        return QStringLiteral("drv(M") + m + QStringLiteral("; 1/") + QString::number(division) + QStringLiteral("; ")
             + QString::number(steps) + QStringLiteral("; ") + bit(r.p(1)) + QStringLiteral("; ") + bit(r.p(2))
             + QLatin1Char(')');
    }
    case CmdSetUsb:
        return QStringLiteral("set_USB(") + onOff(r.p(1));
    case CmdPrintUsb: {
        // The message bytes are code page 1250; at most seven fit in p2..p8.
        const int length = r.p(1);
        QByteArray bytes;
        // At most seven bytes are read whatever p1 says, while the count shown after the comma is
        // p1 as stored.
        for (int i = 0; i < length && i < 7; ++i)
            bytes.append(static_cast<char>(r.p(2 + i)));
        QStringDecoder decode("windows-1250");
        QString message = decode(bytes);
        // A control character (a line feed from a file or the indexer) would
        // break the line in two and the lines would no longer match the
        // records: it shows as '?'.
        for (QChar &ch : message)
            if (ch.category() == QChar::Other_Control || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
                ch = QLatin1Char('?');
        return QStringLiteral("print_USB(") + message + QLatin1Char(',') + QString::number(length) + QLatin1Char(')');
    }
    case CmdWaitMotor:
        return motorsText(r, QStringLiteral("wait_motor"));
    case CmdClearMotor:
        return motorsText(r, QStringLiteral("clear_motor"));
    default:
        return unknownText(r.type());
    }
}

QString Listing::line(const CommandRecord &r, int index, ListingLayout layout, const QLocale &locale)
{
    QString text;
    text.reserve(LineWidth + 8);
    text += linePrefix(index);
    const bool four = layout == ListingLayout::FourColumns;

    // Each selected motor gets its own entry in its motor's column, and each end is where the next
    // column starts. With p1 and p3 set, "wait_motor(M1)  " follows the prefix and is padded to
    // 29, nothing is added up to 53, and "wait_motor(M3)  " is padded to LineWidth.
    if (four && (r.type() == CmdWaitMotor || r.type() == CmdClearMotor)) {
        const QString name = r.type() == CmdWaitMotor ? QStringLiteral("wait_motor(M") : QStringLiteral("clear_motor(M");
        static constexpr int ends[3] = {29, 53, LineWidth};
        for (int m = 1; m <= 3; ++m) {
            if (r.p(m) != 0)
                text += name + QString::number(m) + QStringLiteral(")  ");
            padTo(text, ends[m - 1]);
        }
        return text;
    }

    if (four) {
        // Motor commands start at their motor's column (5, 29 or 53); every other command starts
        // at the controller column, 77.
        if (isMotorType(r.type()))
            padTo(text, motorColumn(r.motor()));
        else
            padTo(text, ControllerColumn);
    }
    text += commandText(r, locale);
    // The one-column layout is padded to the same width, so both layouts give equal-length lines.
    padTo(text, LineWidth);
    return text;
}

std::vector<ListingLine> Listing::build(const ProgramBuffer &buffer, ListingLayout layout, const QLocale &locale)
{
    std::vector<ListingLine> lines;
    const int count = buffer.commandCount();
    lines.reserve(static_cast<std::size_t>(count));
    std::uint32_t colour = Black;
    for (int i = 0; i < count; ++i) {
        const CommandRecord r = buffer.record(i);
        // The colour carries over from line to line, starting from black before the first record.
        colour = lineColour(r, colour);
        lines.push_back({line(r, i, layout, locale), colour});
    }
    return lines;
}

std::uint32_t Listing::lineColour(const CommandRecord &record, std::uint32_t previous)
{
    // The placeholder of an unknown record is no command of any motor: the
    // colour flows through it to the lines after it.
    if (!isKnownType(record.type()))
        return previous;
    const std::uint32_t own = motorColour(record.motor());
    return own != NoColour ? own : previous;
}

std::vector<std::uint32_t> Listing::lineColours(const ProgramBuffer &buffer)
{
    const int count = buffer.commandCount();
    std::vector<std::uint32_t> colours(static_cast<std::size_t>(count));
    std::uint32_t colour = Black;
    for (int i = 0; i < count; ++i) {
        // Bytes 0 and 1 are the type and the motor, read straight from the buffer. The test
        // mirrors lineColour, so the colours match what build gives.
        const std::uint8_t type = buffer.byteAt(i, 0);
        if (isKnownType(type)) {
            const std::uint32_t own = motorColour(buffer.byteAt(i, 1));
            if (own != NoColour)
                colour = own;
        }
        colours[static_cast<std::size_t>(i)] = colour;
    }
    return colours;
}

QString Listing::counterText(int count)
{
    // The remaining count is the buffer's capacity minus the command count.
    return QStringLiteral("Komend: %1 (pozostało %2 )").arg(count).arg(ProgramBuffer::Capacity - count);
}

QString Listing::motorLabel(int motor, const MotorConfig &config)
{
    QString text = QStringLiteral("Silnik %1 [1/").arg(motor) + QString::number(config.stepDivision);
    // Pads the division to three characters: 8 gets two spaces, 16 gets one and 128 none, and one
    // more space always comes before the steps.
    if (config.stepDivision < 10)
        text += QLatin1Char(' ');
    if (config.stepDivision < 100)
        text += QLatin1Char(' ');
    text += QLatin1Char(' ') + QString::number(config.stepsPerRevolution) + QLatin1Char(']');
    return text;
}

} // namespace kv512
