#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv512::sim {

// The stored program as the indexer keeps it: the command count, the two
// input-jump settings (10 bytes each) and 999 records of 10 bytes.
struct Eeprom
{
    static constexpr int MaxRecords = 999;
    static constexpr int RecordSize = 10;
    static constexpr int SettingSize = 10;
    using Record = std::array<std::uint8_t, RecordSize>;
    using Setting = std::array<std::uint8_t, SettingSize>;

    int count = 0;
    std::array<Setting, 2> inputJump{};
    std::array<Record, MaxRecords> records{};

    bool operator==(const Eeprom &) const = default;
};

// Keeps the EEPROM in one file so that a restarted simulator still holds
// the last program. The file is replaced atomically (temporary file in the
// same folder, then rename), so a crash leaves either the old or the new
// contents, never a mixture.
class EepromFile
{
public:
    static constexpr int FileSize = 8 + 2 + 2 * Eeprom::SettingSize + Eeprom::MaxRecords * Eeprom::RecordSize;

    // The default file: $XDG_STATE_HOME/kv512-sim/eeprom.bin, or
    // ~/.local/state/kv512-sim/eeprom.bin.
    static std::string defaultStateDir();
    static std::string fileIn(const std::string &stateDir);

    // Loads `path`. A missing file gives an empty EEPROM and true; a file
    // that is not an EEPROM image gives an empty EEPROM, false and a reason.
    static bool load(const std::string &path, Eeprom &out, std::string *error = nullptr);
    // Creates the folder when missing and writes atomically.
    static bool save(const std::string &path, const Eeprom &eeprom, std::string *error = nullptr);
};

} // namespace kv512::sim
