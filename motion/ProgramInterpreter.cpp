#include "motion/ProgramInterpreter.h"

#include "protocol/CommandTypes.h"
#include "protocol/MessageCodes.h"
#include "motion/Units.h"

#include <algorithm>

namespace kv512::motion {

namespace {

std::uint32_t be32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// The longest timed wait the indexer keeps: one day.
constexpr std::uint32_t MaxWaitMs = 86400000u;
// The longest text a print command carries (p2..p8).
constexpr int MaxPrintLength = 7;

} // namespace

SimMotor *ProgramInterpreter::motorFor(std::uint8_t motor)
{
    if (motor < 1 || motor > m.motors.size())
        return nullptr;
    return &m.motors[std::size_t(motor - 1)];
}

void ProgramInterpreter::start()
{
    if (m_running)
        return; // RUN or code 12 while it runs: it simply goes on
    if (m.eeprom.count == 0) {
        m.event("no program stored: nothing to start");
        return;
    }
    if (m.inputs[io::InputStop - 1]) {
        m.event("STOP input is active: program not started");
        return;
    }
    m_running = true;
    m_pc = 0;
    m_counter = 0;
    m_usbOn = false;
    m_block = Block::None;
    m.event("program started");
}

void ProgramInterpreter::stop()
{
    if (m_running)
        m.event("program stopped at line " + std::to_string(m_pc + 1));
    halt();
    for (auto &motor : m.motors)
        motor.brake();
}

void ProgramInterpreter::halt()
{
    m_running = false;
    m_block = Block::None;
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
    const auto &s = m.eeprom.inputJump[std::size_t(input - 1)];
    const int line = s[jumpfield::Line] * 256 + s[jumpfield::Line + 1];
    const bool rising = s[jumpfield::Edge] != 0;
    if (s[jumpfield::Enabled] != 0 && line > 0 && rising == on) {
        m.event("input " + std::to_string(input) + " interrupt: jump to line " + std::to_string(line));
        m_block = Block::None;
        jumpTo(line);
    }
}

void ProgramInterpreter::tick(std::int64_t nowMicros)
{
    if (!m_running)
        return;
    if (m_block == Block::WaitMs) {
        if (nowMicros < m_waitUntil)
            return;
        m_block = Block::None;
        ++m_pc;
    } else if (m_block == Block::WaitMotor) {
        for (std::size_t i = 0; i < m.motors.size(); ++i)
            if (m_waitMotors[i] && m.motors[i].busy())
                return;
        m_block = Block::None;
        ++m_pc;
    }
    executeLine(nowMicros);
}

void ProgramInterpreter::jumpTo(std::int64_t line)
{
    if (line < 1 || line > m.eeprom.count) {
        halt();
        m.event("program ended: jump past the last line");
        return;
    }
    m_pc = int(line - 1);
}

void ProgramInterpreter::executeLine(std::int64_t nowMicros)
{
    if (m_pc < 0 || m_pc >= m.eeprom.count) {
        m_running = false;
        m.event("program ended: ran past the last line");
        return;
    }
    if (m_lineReports)
        m.send(MsgProgramLine, {payload::Lead, std::uint8_t(m_pc >> 8), std::uint8_t(m_pc & 0xFF)});

    const auto &r = m.eeprom.records[std::size_t(m_pc)];
    const auto pr = [&r](int k) { return r[std::size_t(recordfield::P1 + k - 1)]; }; // p1..p8
    const std::uint32_t ua = be32(r.data() + recordfield::ValueA);
    const std::uint32_t ub = be32(r.data() + recordfield::ValueB);
    const auto sa = static_cast<std::int32_t>(ua);
    SimMotor *motor = motorFor(r[recordfield::Motor]);
    const int next = m_pc + 1;

    switch (r[recordfield::Type]) {
    case CmdVmin:
        if (motor)
            motor->vmin = units::speedRegisterFromMilli(ua, motor->stepsPerRev, motor->division, 1, units::RegisterMax);
        break;
    case CmdVmax:
        if (motor)
            motor->vmax = units::speedRegisterFromMilli(ua, motor->stepsPerRev, motor->division, 1, units::RegisterMax);
        break;
    case CmdVdest:
        if (motor)
            motor->runAt(units::speedRegisterFromMilli(sa, motor->stepsPerRev, motor->division, -units::RegisterMax,
                                                       units::RegisterMax));
        break;
    case CmdAmax:
        if (motor)
            motor->amax = units::accelRegisterFromMilli(ua, motor->stepsPerRev, motor->division);
        break;
    case CmdEnable:
        m.enable = pr(1) != 0;
        break;
    case CmdWaitMs:
        m_block = Block::WaitMs;
        m_waitUntil = nowMicros + std::int64_t(std::min<std::uint32_t>(ua, MaxWaitMs)) * 1000;
        return;
    case CmdJumpLine:
        jumpTo(ua);
        return;
    case CmdGoTo:
        if (motor)
            motor->goTo(std::clamp<std::int32_t>(sa, -units::PositionMax, units::PositionMax));
        break;
    case CmdHome:
        if (motor)
            motor->home(units::speedRegisterFromMilli(ua, motor->stepsPerRev, motor->division, 1, units::RegisterMax),
                        units::speedRegisterFromMilli(ub, motor->stepsPerRev, motor->division, 1, units::RegisterMax));
        break;
    case CmdEnd:
        m_running = false;
        m.event("program ended at line " + std::to_string(m_pc + 1));
        return;
    case CmdBrake:
        if (motor)
            motor->brake();
        break;
    case CmdStop:
        if (motor)
            motor->stopNow();
        break;
    case CmdCounter:
        m_counter = ua;
        break;
    case CmdCounterJump:
        if (m_counter > 0) {
            --m_counter;
            jumpTo(ua);
            return;
        }
        break;
    case CmdSetOut:
        if (pr(1) >= 1 && pr(1) <= io::Outputs)
            m.outputs[std::size_t(pr(1) - 1)] = pr(2) != 0;
        break;
    case CmdInputJump:
        if (pr(5) >= 1 && pr(5) <= io::DigitalInputs && m.inputs[std::size_t(pr(5) - 1)] == (pr(6) != 0)) {
            jumpTo(ua);
            return;
        }
        break;
    case CmdDriver:
        if (motor) {
            motor->leftSensor = pr(1) != 0;
            motor->rightSensor = pr(2) != 0;
            motor->division = std::max(1, pr(3) * 256 + pr(4));
            motor->stepsPerRev = int(std::clamp<std::uint32_t>(ub, 1u, 65535u));
        }
        break;
    case CmdSetUsb:
        m_usbOn = pr(1) != 0;
        break;
    case CmdPrintUsb:
        if (m_usbOn) {
            const int len = std::min<int>(pr(1), MaxPrintLength);
            Machine::Bytes out{payload::Lead, std::uint8_t(len)};
            for (int i = 0; i < len; ++i)
                out.push_back(pr(2 + i));
            m.send(MsgUsbText, out);
        }
        break;
    case CmdWaitMotor: {
        bool any = false;
        for (std::size_t i = 0; i < m.motors.size(); ++i) {
            m_waitMotors[i] = pr(int(i) + 1) != 0;
            any = any || (m_waitMotors[i] && m.motors[i].busy());
        }
        if (any) {
            m_block = Block::WaitMotor;
            return;
        }
        break;
    }
    case CmdClearMotor:
        for (std::size_t i = 0; i < m.motors.size(); ++i)
            if (pr(int(i) + 1) != 0)
                m.motors[i].clearPosition();
        break;
    default:
        break;
    }
    m_pc = next;
}

} // namespace kv512::motion
