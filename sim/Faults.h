#pragma once

#include <array>

namespace kv512::sim {

// The faults the simulated indexer plays on request, for tests and for the
// operator at kv512-sim's terminal.
enum class Fault {
    DropReplies,      // the next N replies are not sent
    CorruptChecksum,  // the next frame leaves with a bad checksum
    DelayReplies,     // every reply leaves N ms late (0: on time)
    Noise,            // N bytes of line noise now (never 0xFF: no false sync)
};

// The terminal command of each fault: its word, whether it takes a number
// (and its largest value), and the help line.
struct FaultCommand
{
    Fault fault;
    const char *word;
    bool takesAmount;
    int maxAmount;
    const char *help;
};

inline constexpr std::array<FaultCommand, 4> FaultCommands{{
    {Fault::DropReplies, "drop", true, 1000000, "  drop N          drop the next N replies\n"},
    {Fault::CorruptChecksum, "corrupt", false, 0, "  corrupt         corrupt the checksum of the next frame sent\n"},
    {Fault::DelayReplies, "delay", true, 600000, "  delay MS        delay every reply by MS milliseconds (0 = off)\n"},
    {Fault::Noise, "noise", true, 65536, "  noise N         send N bytes of line noise\n"},
}};

} // namespace kv512::sim
