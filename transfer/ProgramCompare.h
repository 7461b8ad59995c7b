#pragma once

#include "program/ProgramBuffer.h"

#include <QLocale>
#include <QString>

namespace kv512 {

// Where a program read back from the indexer first departs from the program
// that was written (or that a file holds).
struct ProgramDifference
{
    enum class Kind {
        None,
        Count,      // a different number of commands
        InputJump,  // the input-jump setting of input `index` (1 or 2)
        Command,    // record `index` (0-based; the listing shows line index + 1)
    };

    Kind kind = Kind::None;
    int index = -1;
    int expectedCount = 0;
    int actualCount = 0;

    explicit operator bool() const { return kind != Kind::None; }
    bool operator==(const ProgramDifference &) const = default;
};

// The header part: command count, then the two input-jump settings.
ProgramDifference headerDifference(const ProgramBuffer &expected, int actualCount, const InputJumpSetting &actual1,
                                   const InputJumpSetting &actual2);
// One record, all ten bytes.
ProgramDifference recordDifference(const ProgramBuffer &expected, const ProgramBuffer &actual, int index);
// Header first, then every record in program order.
ProgramDifference firstDifference(const ProgramBuffer &expected, const ProgramBuffer &actual);

// The difference named for the transfer log: "rozkaz 5 (linia 005)",
// "liczba rozkazów: zapisano 3, odczytano 4", "ustawienie przerwania wejścia 1".
QString differenceText(const ProgramDifference &difference, const QLocale &locale = QLocale());

} // namespace kv512
