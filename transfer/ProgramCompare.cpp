/*
 * Finds where a program read back from the indexer first departs from the expected one, and names
 * that place for the transfer log. The header is checked first, then each record in order, and the
 * first difference found is the one returned. headerDifference and recordDifference can also be
 * called one step at a time while replies arrive, and firstDifference chains them over two whole
 * buffers.
 */
#include "transfer/ProgramCompare.h"

#include "program/Listing.h"
#include "transfer/TransferLog.h"

namespace kv512 {

ProgramDifference headerDifference(const ProgramBuffer &expected, int actualCount, const InputJumpSetting &actual1,
                                   const InputJumpSetting &actual2)
{
    ProgramDifference d;
    d.expectedCount = expected.commandCount();
    d.actualCount = actualCount;
    // The count is checked first, so a count mismatch hides any input-jump difference. Both counts
    // are always filled in; the aggregate assignments below carry them over. For example, with
    // counts 3 and 3 and setting 2 differing, the result is InputJump with index 2.
    if (actualCount != expected.commandCount())
        d.kind = ProgramDifference::Kind::Count;
    else if (!(actual1 == expected.inputJump(1)))
        d = {ProgramDifference::Kind::InputJump, 1, d.expectedCount, d.actualCount};
    else if (!(actual2 == expected.inputJump(2)))
        d = {ProgramDifference::Kind::InputJump, 2, d.expectedCount, d.actualCount};
    return d;
}

ProgramDifference recordDifference(const ProgramBuffer &expected, const ProgramBuffer &actual, int index)
{
    ProgramDifference d;
    d.expectedCount = expected.commandCount();
    d.actualCount = actual.commandCount();
    // Only the record at index is compared; index must be valid in both buffers.
    if (!(expected.record(index) == actual.record(index))) {
        d.kind = ProgramDifference::Kind::Command;
        d.index = index;
    }
    return d;
}

ProgramDifference firstDifference(const ProgramBuffer &expected, const ProgramBuffer &actual)
{
    ProgramDifference d = headerDifference(expected, actual.commandCount(), actual.inputJump(1), actual.inputJump(2));
    if (d)
        return d;
    // The loop is reached only when the header matched, so both buffers hold the same count and
    // every index is in range for both; with no difference it returns the None result left from
    // the last step.
    for (int i = 0; i < expected.commandCount(); ++i) {
        d = recordDifference(expected, actual, i);
        if (d)
            return d;
    }
    return d;
}

QString differenceText(const ProgramDifference &d, const QLocale &locale)
{
    using transferlog::number;
    switch (d.kind) {
    case ProgramDifference::Kind::Count:
        return QStringLiteral("liczba rozkazów: zapisano ") + number(d.expectedCount, locale)
               + QStringLiteral(", odczytano ") + number(d.actualCount, locale);
    case ProgramDifference::Kind::InputJump:
        return QStringLiteral("ustawienie przerwania wejścia ") + number(d.index, locale);
    case ProgramDifference::Kind::Command:
        // The number shown is 1-based, so index 4 reads "rozkaz 5", followed by the first three
        // characters of the listing's line prefix for that record.
        return QStringLiteral("rozkaz ") + number(d.index + 1, locale) + QStringLiteral(" (linia ")
               + Listing::linePrefix(d.index).left(3) + QLatin1Char(')');
    case ProgramDifference::Kind::None:
        break;
    }
    // Kind::None yields an empty string.
    return {};
}

} // namespace kv512
