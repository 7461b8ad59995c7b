#pragma once

#include "motion/SimMotor.h"
#include "motion/StoredProgram.h"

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

// What the stored program works on: the program it reads, the motors, the
// outputs and the enable line it drives, the inputs it tests, and the way
// out for the frames it sends on its own (codes 14, 15).
struct Machine
{
    using Bytes = std::vector<std::uint8_t>;

    const StoredProgram &program;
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
    enum class Block { None, WaitMs, WaitMotor };

    explicit ProgramInterpreter(Machine machine) : m(std::move(machine)) {}

    bool running() const { return m_running; }
    int line() const { return m_pc; }                 // 0-based
    std::uint32_t counter() const { return m_counter; }
    bool usbMessages() const { return m_usbOn; }
    void setLineReports(bool on) { m_lineReports = on; }
    bool lineReports() const { return m_lineReports; }
    Block block() const { return m_block; }
    // The end of the timed wait the program is in (Block::WaitMs).
    std::int64_t waitUntil() const { return m_waitUntil; }
    const std::array<bool, 3> &waitMotors() const { return m_waitMotors; }

    // The tick before the program's first line when it last started, and
    // the tick of the line it ended on (its last tick when stopped from
    // outside); -1 before that. endedAt() - startedAt() is how long it ran.
    std::int64_t startedAt() const { return m_startedAt; }
    std::int64_t endedAt() const { return m_endedAt; }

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
    // One record as its handler sees it.
    struct Command
    {
        const StoredProgram::Record &r;
        SimMotor *motor;              // null for motor 4 or a wrong number
        std::int64_t now;
        std::uint8_t p(int k) const;  // p1..p8
        std::uint32_t valueA() const;
        std::uint32_t valueB() const;
    };
    // What follows a command: the next line, or nothing (a wait holds the
    // line, a jump has chosen one, the program ended).
    enum class Flow { Next, Held };
    using Handler = Flow (ProgramInterpreter::*)(const Command &);
    static Handler handlerFor(std::uint8_t type);

    void executeLine(std::int64_t nowMicros);
    Flow jumpTo(std::int64_t line);
    void end(const std::string &why);
    SimMotor *motorFor(std::uint8_t motor);

    Flow vmin(const Command &c);
    Flow vmax(const Command &c);
    Flow vdest(const Command &c);
    Flow amax(const Command &c);
    Flow enable(const Command &c);
    Flow waitMs(const Command &c);
    Flow jumpLine(const Command &c);
    Flow goTo(const Command &c);
    Flow home(const Command &c);
    Flow endProgram(const Command &c);
    Flow brake(const Command &c);
    Flow stopMotor(const Command &c);
    Flow setCounter(const Command &c);
    Flow counterJump(const Command &c);
    Flow setOutput(const Command &c);
    Flow inputJump(const Command &c);
    Flow driver(const Command &c);
    Flow setUsb(const Command &c);
    Flow printUsb(const Command &c);
    Flow waitMotor(const Command &c);
    Flow clearMotor(const Command &c);
    Flow nothing(const Command &c);

    Machine m;
    bool m_running = false;
    int m_pc = 0;
    std::uint32_t m_counter = 0;
    bool m_usbOn = false;
    bool m_lineReports = true;
    Block m_block = Block::None;
    std::int64_t m_waitUntil = 0;
    std::array<bool, 3> m_waitMotors{};
    std::int64_t m_lastTick = 0;
    std::int64_t m_startedAt = -1;
    std::int64_t m_endedAt = -1;
};

} // namespace kv512::motion
