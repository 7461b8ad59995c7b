#pragma once

#include "program/CommandRecord.h"
#include "program/MotorConfig.h"
#include "program/ProgramBuffer.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <vector>

namespace kv512 {

enum class ListingLayout { FourColumns, OneColumn };

// One line of the program listing with the colour of its text (0xRRGGBB).
struct ListingLine
{
    QString text;
    std::uint32_t rgb = 0;

    bool operator==(const ListingLine &) const = default;
};

// Turns the program buffer into the text lines of the listing. Every record
// 0 .. count-1 gives exactly one line, so line k always shows record k.
class Listing
{
public:
    static constexpr int LineWidth = 105;
    static constexpr int PrefixWidth = 5;          // "001: "
    static constexpr int ControllerColumn = 77;     // four columns
    static constexpr std::uint32_t Black = 0x000000;

    // Column where a command of motor 1..3 starts in the four-column layout.
    static int motorColumn(int motor);
    // Text colour of a motor byte; 0xFFFFFFFF for a byte that is none of 1..4.
    static std::uint32_t motorColour(std::uint8_t motor);
    // Colour of the line showing `record` when the line before it has
    // `previous`: its motor's colour, else the previous colour carried on.
    // A record of a type the station does not know carries the previous
    // colour on too, whatever its motor byte.
    static std::uint32_t lineColour(const CommandRecord &record, std::uint32_t previous);
    // The colour of every line in turn (the first line's previous is black).
    static std::vector<std::uint32_t> lineColours(const ProgramBuffer &buffer);

    static std::vector<ListingLine> build(const ProgramBuffer &buffer, ListingLayout layout,
                                          const QLocale &locale = QLocale());
    // The text of line `index` showing `record`, padded to LineWidth.
    static QString line(const CommandRecord &record, int index, ListingLayout layout,
                        const QLocale &locale = QLocale());

    // "001: ", "010: ", "999: ".
    static QString linePrefix(int index);
    // The command's own text without prefix or padding (one-column form).
    static QString commandText(const CommandRecord &record, const QLocale &locale = QLocale());
    // value x 0.001, two decimals, at most seven significant digits. Signed
    // fields pass their two's-complement value, unsigned ones (v_min) the
    // 32-bit value read unsigned.
    static QString milliText(std::int64_t milli, const QLocale &locale = QLocale());
    // The value text of a milli-unit field as the listing shows it: v_min
    // reads unsigned, the other speed and acceleration fields signed.
    static QString milliFieldText(std::uint8_t type, std::int32_t stored, const QLocale &locale = QLocale());
    // Text shown for a record whose type the station does not know.
    static QString unknownText(std::uint8_t type);

    // "Komend: N (pozostało M )".
    static QString counterText(int count);
    // "Silnik 1 [1/8   200]" for motor = 1..3.
    static QString motorLabel(int motor, const MotorConfig &config);

    static bool isKnownType(std::uint8_t type);
    static bool isMotorType(std::uint8_t type);
};

} // namespace kv512
