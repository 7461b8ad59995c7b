/*
 * Runs the stored program one record per tick against the Machine's motors, outputs, inputs and
 * enable line. tick records the time and ends a pending timed or motor wait by moving past the
 * waiting line. executeLine then looks the record's type up in handlerFor and calls that member
 * handler. A handler's Flow::Next advances the line, while Flow::Held leaves m_pc as a wait, a
 * jump or the end set it. start, stop, halt, reset and inputChanged change the run state from
 * outside, and halt stamps the end time from the last tick seen.
 */
#include "motion/ProgramInterpreter.h"

#include "protocol/CommandTypes.h"
#include "protocol/MessageCodes.h"
#include "motion/Units.h"

#include <algorithm>

namespace kv512::motion {

namespace {

std::uint32_t be32(const std::uint8_t *p)
{
    // Big-endian: the bytes 0x00 0x00 0x03 0xE8 give 1000.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The longest timed wait the indexer keeps: one day.
constexpr std::uint32_t MaxWaitMs = 86400000u;
// The longest text a print command carries (p2..p8).
constexpr int MaxPrintLength = 7;

// A program speed (milli-rev/s) as the motor's speed register.
int speedRegister(std::int64_t milli, const SimMotor &motor, int lo = 1)
{
    // The lower bound defaults to 1, so a zero speed still sets register 1. vdest passes
    // -RegisterMax so that its result may be negative.
    return units::speedRegisterFromMilli(milli, motor.stepsPerRev, motor.division, lo, units::RegisterMax);
}

} // namespace

std::uint8_t ProgramInterpreter::Command::p(int k) const
{
    // p(1) is the byte at recordfield::P1, and p(8) is the seventh byte after it.
    return r[std::size_t(recordfield::P1 + k - 1)];
}

std::uint32_t ProgramInterpreter::Command::valueA() const
{
    return be32(r.data() + recordfield::ValueA);
}

std::uint32_t ProgramInterpreter::Command::valueB() const
{
    return be32(r.data() + recordfield::ValueB);
}

SimMotor *ProgramInterpreter::motorFor(std::uint8_t motor)
{
    // Motors are numbered from 1. Zero, or any number past the motor array, gives null, and each
    // motor handler then does nothing.
    if (motor < 1 || motor > m.motors.size())
        return nullptr;
    return &m.motors[std::size_t(motor - 1)];
}

void ProgramInterpreter::start()
{
    if (m_running)
        return; // RUN or code 12 while it runs: it simply goes on
    if (m.program.count == 0) {
        m.event("no program stored: nothing to start");
        return;
    }
    // Inputs are indexed from 0, so STOP (input 8) is inputs[7].
    if (m.inputs[io::InputStop - 1]) {
        m.event("STOP input is active: program not started");
        return;
    }
    m_running = true;
    m_pc = 0;
    m_counter = 0;
    m_usbOn = false;
    m_block = Block::None;
    // The start time is the last tick seen, because the first line runs on the next tick.
    m_startedAt = m_lastTick;
    m_endedAt = -1;
    m.event("program started");
}

void ProgramInterpreter::stop()
{
    if (m_running)
        m.event("program stopped at line " + std::to_string(m_pc + 1));
    halt();
    // Every motor brakes, even when no program was running.
    for (auto &motor : m.motors)
        motor.brake();
}

void ProgramInterpreter::halt()
{
    // Only a running program gets an end time, so halting twice keeps the first one.
    if (m_running)
        m_endedAt = m_lastTick;
    m_running = false;
    m_block = Block::None;
}

void ProgramInterpreter::end(const std::string &why)
{
    halt();
    m.event(why);
}

void ProgramInterpreter::reset()
{
    halt();
    m_pc = 0;
    m_counter = 0;
    m_usbOn = false;
}

void ProgramInterpreter::inputChanged(int input, bool on)
{
    if ((input != 1 && input != 2) || !m_running)
        return;
    const auto &s = m.program.inputJump[std::size_t(input - 1)];
    const int line = s[jumpfield::Line] * 256 + s[jumpfield::Line + 1];
    const bool rising = s[jumpfield::Edge] != 0;
    if (s[jumpfield::Enabled] != 0 && line > 0 && rising == on) {
        m.event("input " + std::to_string(input) + " interrupt: jump to line " + std::to_string(line));
        // Clearing the block drops a pending wait. Otherwise the next tick would treat the wait as
        // done and step past the jump target.
        m_block = Block::None;
        jumpTo(line);
    }
}

void ProgramInterpreter::tick(std::int64_t nowMicros)
{
    m_lastTick = nowMicros;
    if (!m_running)
        return;
    // A finished wait advances past the waiting line and runs the next line in the same tick. An
    // unfinished wait runs nothing.
    if (m_block == Block::WaitMs) {
        if (nowMicros < m_waitUntil)
            return;
        m_block = Block::None;
        ++m_pc;
    } else if (m_block == Block::WaitMotor) {
        // Only motors chosen by the wait line count. Any one of them still busy holds the program
        // for another tick.
        for (std::size_t i = 0; i < m.motors.size(); ++i)
            if (m_waitMotors[i] && m.motors[i].busy())
                return;
        m_block = Block::None;
        ++m_pc;
    }
    executeLine(nowMicros);
}

ProgramInterpreter::Flow ProgramInterpreter::jumpTo(std::int64_t line)
{
    // line is 1-based, so 0 or anything past count ends the program. Both outcomes return Held, so
    // executeLine does not advance m_pc afterwards.
    if (line < 1 || line > m.program.count) {
        end("program ended: jump past the last line");
        return Flow::Held;
    }
    m_pc = int(line - 1);
    return Flow::Held;
}

void ProgramInterpreter::executeLine(std::int64_t nowMicros)
{
    // A Next from the last line brings m_pc here, which ends the program.
    if (m_pc < 0 || m_pc >= m.program.count) {
        end("program ended: ran past the last line");
        return;
    }
    if (m_lineReports)
        m.send(MsgProgramLine, {payload::Lead, std::uint8_t(m_pc >> 8), std::uint8_t(m_pc & 0xFF)});

    const auto &r = m.program.records[std::size_t(m_pc)];
    const Command c{r, motorFor(r[recordfield::Motor]), nowMicros};
    // The handler is called through a member pointer. Unknown types map to nothing and simply
    // advance.
    if ((this->*handlerFor(r[recordfield::Type]))(c) == Flow::Next)
        ++m_pc;
}

ProgramInterpreter::Handler ProgramInterpreter::handlerFor(std::uint8_t type)
{
    switch (type) {
    case CmdVmin: return &ProgramInterpreter::vmin;
    case CmdVmax: return &ProgramInterpreter::vmax;
    case CmdVdest: return &ProgramInterpreter::vdest;
    case CmdAmax: return &ProgramInterpreter::amax;
    case CmdEnable: return &ProgramInterpreter::enable;
    case CmdWaitMs: return &ProgramInterpreter::waitMs;
    case CmdJumpLine: return &ProgramInterpreter::jumpLine;
    case CmdGoTo: return &ProgramInterpreter::goTo;
    case CmdHome: return &ProgramInterpreter::home;
    case CmdEnd: return &ProgramInterpreter::endProgram;
    case CmdBrake: return &ProgramInterpreter::brake;
    case CmdStop: return &ProgramInterpreter::stopMotor;
    case CmdCounter: return &ProgramInterpreter::setCounter;
    case CmdCounterJump: return &ProgramInterpreter::counterJump;
    case CmdSetOut: return &ProgramInterpreter::setOutput;
    case CmdInputJump: return &ProgramInterpreter::inputJump;
    case CmdDriver: return &ProgramInterpreter::driver;
    case CmdSetUsb: return &ProgramInterpreter::setUsb;
    case CmdPrintUsb: return &ProgramInterpreter::printUsb;
    case CmdWaitMotor: return &ProgramInterpreter::waitMotor;
    case CmdClearMotor: return &ProgramInterpreter::clearMotor;
    default: return &ProgramInterpreter::nothing;
    }
}

ProgramInterpreter::Flow ProgramInterpreter::vmin(const Command &c)
{
    if (c.motor)
        c.motor->vmin = speedRegister(c.valueA(), *c.motor);
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::vmax(const Command &c)
{
    if (c.motor)
        c.motor->vmax = speedRegister(c.valueA(), *c.motor);
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::vdest(const Command &c)
{
    // valueA is read as signed, so negative milli-rev/s give a negative register, and the lower
    // bound -RegisterMax keeps that sign.
    if (c.motor)
        c.motor->runAt(speedRegister(static_cast<std::int32_t>(c.valueA()), *c.motor, -units::RegisterMax));
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::amax(const Command &c)
{
    if (c.motor)
        c.motor->amax = units::accelRegisterFromMilli(c.valueA(), c.motor->stepsPerRev, c.motor->division);
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::enable(const Command &c)
{
    m.enable = c.p(1) != 0;
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::waitMs(const Command &c)
{
    m_block = Block::WaitMs;
    // The wait is capped at MaxWaitMs and converted to microseconds: valueA 1500 ends the wait
    // 1500000 us after this tick.
    m_waitUntil = c.now + std::int64_t(std::min<std::uint32_t>(c.valueA(), MaxWaitMs)) * 1000;
    return Flow::Held;
}

ProgramInterpreter::Flow ProgramInterpreter::jumpLine(const Command &c)
{
    return jumpTo(c.valueA());
}

ProgramInterpreter::Flow ProgramInterpreter::goTo(const Command &c)
{
    if (c.motor)
        c.motor->goTo(std::clamp<std::int32_t>(static_cast<std::int32_t>(c.valueA()), -units::PositionMax,
                                               units::PositionMax));
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::home(const Command &c)
{
    if (c.motor)
        c.motor->home(speedRegister(c.valueA(), *c.motor), speedRegister(c.valueB(), *c.motor));
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::endProgram(const Command &)
{
    // m_pc is 0-based, so the message shows m_pc + 1.
    end("program ended at line " + std::to_string(m_pc + 1));
    return Flow::Held;
}

ProgramInterpreter::Flow ProgramInterpreter::brake(const Command &c)
{
    if (c.motor)
        c.motor->brake();
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::stopMotor(const Command &c)
{
    if (c.motor)
        c.motor->stopNow();
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::setCounter(const Command &c)
{
    m_counter = c.valueA();
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::counterJump(const Command &c)
{
    // A counter set to 3 jumps on three passes and falls through on the fourth, when it is 0.
    if (m_counter == 0)
        return Flow::Next;
    --m_counter;
    return jumpTo(c.valueA());
}

ProgramInterpreter::Flow ProgramInterpreter::setOutput(const Command &c)
{
    // Only outputs 1..io::Outputs are set; any other number is ignored.
    if (c.p(1) >= 1 && c.p(1) <= io::Outputs)
        m.outputs[std::size_t(c.p(1) - 1)] = c.p(2) != 0;
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::inputJump(const Command &c)
{
    // p5 is the input number and p6 the wanted level, for inputs 1..6 only. The test runs once,
    // when the line is reached, unlike the edge jumps in inputChanged.
    const int input = c.p(5);
    if (input >= 1 && input <= io::DigitalInputs && m.inputs[std::size_t(input - 1)] == (c.p(6) != 0))
        return jumpTo(c.valueA());
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::driver(const Command &c)
{
    if (c.motor) {
        c.motor->leftSensor = c.p(1) != 0;
        c.motor->rightSensor = c.p(2) != 0;
        // Division comes from p3-p4 big-endian, raised to at least 1, and steps per revolution
        // comes from valueB clamped to 1..65535, so later speed conversions never multiply by 0.
        c.motor->division = std::max(1, c.p(3) * 256 + c.p(4));
        c.motor->stepsPerRev = int(std::clamp<std::uint32_t>(c.valueB(), 1u, 65535u));
    }
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::setUsb(const Command &c)
{
    m_usbOn = c.p(1) != 0;
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::printUsb(const Command &c)
{
    if (m_usbOn) {
        // The length byte is capped at MaxPrintLength, the seven bytes p2..p8. The frame carries
        // the length and then the characters.
        const int len = std::min<int>(c.p(1), MaxPrintLength);
        Machine::Bytes out{payload::Lead, std::uint8_t(len)};
        for (int i = 0; i < len; ++i)
            out.push_back(c.p(2 + i));
        m.send(MsgUsbText, out);
    }
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::waitMotor(const Command &c)
{
    bool any = false;
    for (std::size_t i = 0; i < m.motors.size(); ++i) {
        // p1..p3 choose motors 1..3. The flags are kept so that tick can check them again.
        m_waitMotors[i] = c.p(int(i) + 1) != 0;
        any = any || (m_waitMotors[i] && m.motors[i].busy());
    }
    // If no chosen motor is busy, the line passes at once without holding a tick.
    if (!any)
        return Flow::Next;
    m_block = Block::WaitMotor;
    return Flow::Held;
}

ProgramInterpreter::Flow ProgramInterpreter::clearMotor(const Command &c)
{
    for (std::size_t i = 0; i < m.motors.size(); ++i)
        if (c.p(int(i) + 1) != 0)
            m.motors[i].clearPosition();
    return Flow::Next;
}

ProgramInterpreter::Flow ProgramInterpreter::nothing(const Command &)
{
    return Flow::Next;
}

} // namespace kv512::motion
