#pragma once

#include "motion/StoredProgram.h"

#include <cstdint>
#include <string>

namespace kv512::sim {

// The stored program as the indexer keeps it (motion/StoredProgram.h).
using Eeprom = motion::StoredProgram;

// mkdir -p, with mode 0700 for the folders it creates; true when `dir` is
// then a folder.
bool makeFolders(const std::string &dir);

// Keeps the EEPROM in one file so that a restarted simulator still holds
// the last program. The file is replaced atomically (temporary file in the
// same folder, then rename), so a crash leaves either the old or the new
// contents, never a mixture. The image ends in a CRC-32 of everything
// before it, so that a damaged byte is noticed; images written before the
// checksum existed (magic KV512EE1, no checksum) still load.
class EepromFile
{
public:
    static constexpr int ImageSize = 8 + 2 + 2 * Eeprom::SettingSize + Eeprom::MaxRecords * Eeprom::RecordSize;
    static constexpr int ChecksumSize = 4;
    static constexpr int FileSize = ImageSize + ChecksumSize;
    static constexpr int UncheckedFileSize = ImageSize;

    // The default file: $XDG_STATE_HOME/kv512-sim/eeprom.bin, or
    // ~/.local/state/kv512-sim/eeprom.bin.
    static std::string defaultStateDir();
    static std::string fileIn(const std::string &stateDir);

    // Loads `path`. A missing file gives an empty EEPROM and true; a file
    // that is not an EEPROM image (damaged, wrong checksum, not a regular
    // file) gives an empty EEPROM, false and a reason. It never waits: a
    // pipe in the file's place is refused at once.
    static bool load(const std::string &path, Eeprom &out, std::string *error = nullptr);
    // Renames a file that failed to load to <path>.bad-YYYYMMDD-HHMMSS
    // (a number appended if that exists) so that no save replaces it.
    // Returns the new name, empty when nothing was there or on failure.
    static std::string moveAside(const std::string &path, std::string *error = nullptr);
    static std::uint32_t crc32(const std::uint8_t *data, std::size_t n);
    // Creates the folder when missing and writes atomically.
    static bool save(const std::string &path, const Eeprom &eeprom, std::string *error = nullptr);
};

} // namespace kv512::sim
