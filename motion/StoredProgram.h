#pragma once

#include "protocol/BigEndian.h"

#include <array>
#include <cstdint>

namespace kv512::motion {

// The stored program as the indexer keeps it in its EEPROM: the command
// count, the two input-jump settings (10 bytes each) and 999 records of 10
// bytes.
struct StoredProgram
{
    static constexpr int MaxRecords = 999;
    static constexpr int RecordSize = 10;
    static constexpr int SettingSize = 10;
    using Record = std::array<std::uint8_t, RecordSize>;
    using Setting = std::array<std::uint8_t, SettingSize>;

    int count = 0;
    std::array<Setting, 2> inputJump{};
    std::array<Record, MaxRecords> records{};

    bool operator==(const StoredProgram &) const = default;
};

// One record: type, motor, valueA in p1-p4 and valueB in p5-p8, big-endian.
inline StoredProgram::Record recordOf(int type, int motor, std::int32_t a = 0, std::int32_t b = 0)
{
    StoredProgram::Record r{};
    r[0] = std::uint8_t(type);
    r[1] = std::uint8_t(motor);
    be::put32(r.data() + 2, std::uint32_t(a));
    be::put32(r.data() + 6, std::uint32_t(b));
    return r;
}

// The program as the station's buffer holds it (anything with
// commandCount(), byteAt(index, byte) and inputJump(k).bytes), as a write
// puts it into the EEPROM.
template <class Buffer>
StoredProgram storedProgramOf(const Buffer &buffer)
{
    StoredProgram p;
    p.count = buffer.commandCount() < 0 ? 0 : (buffer.commandCount() > StoredProgram::MaxRecords ? StoredProgram::MaxRecords : buffer.commandCount());
    for (int i = 0; i < p.count; ++i)
        for (int k = 0; k < StoredProgram::RecordSize; ++k)
            p.records[std::size_t(i)][std::size_t(k)] = buffer.byteAt(i, k);
    for (int k = 1; k <= 2; ++k)
        for (int b = 0; b < StoredProgram::SettingSize; ++b)
            p.inputJump[std::size_t(k - 1)][std::size_t(b)] = buffer.inputJump(k).bytes[std::size_t(b)];
    return p;
}

} // namespace kv512::motion
