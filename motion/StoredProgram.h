#pragma once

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

} // namespace kv512::motion
