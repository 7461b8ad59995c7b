#pragma once

#include <string>

namespace kv512::sim {

// The simulated indexer's serial number, its identity across restarts and
// pseudo-terminals: kept in the file "serial" of its state folder, so that
// a restarted simulator is the same device, and made on the first start.
class Identity
{
public:
    static std::string fileIn(const std::string &stateDir);
    // A new serial number: "KVS" and eight random hexadecimal digits.
    static std::string generate();
    // The serial number kept in `stateDir`, made and kept there when the
    // folder holds none. Without a state folder (empty), or when the kept
    // one cannot be read or written, a new one for this run alone, with
    // the reason in `warning`.
    static std::string kept(const std::string &stateDir, std::string *warning = nullptr);
};

} // namespace kv512::sim
