#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kv512::sim {

class IndexerSim;

// The simulator's terminal: one command per line, for example "in 3 1",
// "run", "stop", "drop 2", "help". Commands that touch the device itself
// (hang-up, plug, quit) are only reported back; the program carries them out.
class SimConsole
{
public:
    enum class Action { None, Quit, HangUp, Plug };
    struct Result
    {
        std::string text;           // what to print, may be empty
        Action action = Action::None;
        int replugAfterMs = -1;     // HangUp: plug back in after this long, -1 never
    };

    explicit SimConsole(IndexerSim &sim) : m_sim(sim) {}

    Result execute(const std::string &line);
    static std::string helpText();
    std::string statusText() const;
    // The simulated clock, when the program last started and ended, and
    // when each input set here last changed: what a test measures a
    // program's run time by.
    std::string clockText() const;

private:
    IndexerSim &m_sim;
    std::array<std::int64_t, 8> m_inputChangedAt{-1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace kv512::sim
