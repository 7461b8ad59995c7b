#pragma once

#include "motion/StoredProgram.h"
#include "motion/SimMotor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv512::motion {

// The indexer's inputs and outputs, as the program and the wire see them.
namespace io {
inline constexpr int DigitalInputs = 6;      // inputs 1..6
inline constexpr int InputRun = 7;
inline constexpr int InputStop = 8;
inline constexpr int Inputs = 8;
inline constexpr int Outputs = 9;            // 1..7 outputs, 8..9 relays
} // namespace io

// What the stored program works on: the EEPROM it reads, the motors, the
// outputs and the enable line it drives, the inputs it tests, and the way
// out for the frames it sends on its own (codes 14, 15).
struct Machine
{
    using Bytes = std::vector<std::uint8_t>;

    const StoredProgram &eeprom;
    std::array<SimMotor, 3> &motors;
    std::array<bool, io::Outputs> &outputs;
    const std::array<bool, io::Inputs> &inputs;
    bool &enable;
    std::function<void(std::uint8_t code, const Bytes &payload)> send;
    std::function<void(const std::string &)> event;
};

// The interpreter of the stored program: one line per millisecond tick,
// blocking on timed waits and on busy motors.
class ProgramInterpreter
{
public:
    explicit ProgramInterpreter(Machine machine) : m(std::move(machine)) {}

    bool running() const { return m_running; }
    int line() const { return m_pc; }                 // 0-based
    std::uint32_t counter() const { return m_counter; }
    bool usbMessages() const { return m_usbOn; }
    void setLineReports(bool on) { m_lineReports = on; }
    bool lineReports() const { return m_lineReports; }

    // RUN or code 12; refused without a program or while STOP is held.
    void start();
    // STOP, code 13, a new program being written: the motors brake.
    void stop();
    // Going down for a reset: the program ends where it stands.
    void halt();
    // Power-on state: halted, line 0, counter 0, USB messages off.
    void reset();
    // An edge on input 1 or 2 while running may jump (input-jump settings).
    void inputChanged(int input, bool on);

    void tick(std::int64_t nowMicros);

private:
    void executeLine(std::int64_t nowMicros);
    void jumpTo(std::int64_t line);
    SimMotor *motorFor(std::uint8_t motor);

    Machine m;
    bool m_running = false;
    int m_pc = 0;
    std::uint32_t m_counter = 0;
    bool m_usbOn = false;
    bool m_lineReports = true;
    enum class Block { None, WaitMs, WaitMotor } m_block = Block::None;
    std::int64_t m_waitUntil = 0;
    std::array<bool, 3> m_waitMotors{};
};

} // namespace kv512::motion
