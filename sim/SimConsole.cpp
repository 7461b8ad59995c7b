/*
 * Turns one console line into whitespace-separated words and dispatches on the first word. Input,
 * RUN and STOP, status and clock queries, line reports, reset, record corruption, pacing and fault
 * commands act directly on the IndexerSim, while hangup, plug and quit only come back as an Action
 * for the caller to carry out. Each branch also checks the word count and the argument ranges, so
 * a malformed command falls through to the unknown-command reply. Input changes made here are
 * stamped with the simulated clock in m_inputChangedAt, which clockText reports.
 */
#include "sim/SimConsole.h"

#include "sim/IndexerSim.h"

#include <charconv>
#include <iomanip>
#include <sstream>
#include <vector>

namespace kv512::sim {

namespace {

// Splits on any run of whitespace; an all-blank line yields an empty vector, which execute treats
// as nothing to do.
std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// Whole-string decimal parse: "12" and "-3" succeed, while "12x", "+3", "" and out-of-range values
// fail, because every character must be consumed without a range error.
bool toInt(const std::string &s, long long &out)
{
    const char *end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// "1"/"on" or "0"/"off".
bool toSwitch(const std::string &s, bool &out)
{
    // Any other spelling, such as "true" or "ON", is rejected, and the command then falls through
    // to the unknown-command reply.
    if (s == "1" || s == "on") {
        out = true;
        return true;
    }
    if (s == "0" || s == "off") {
        out = false;
        return true;
    }
    return false;
}

// Names for the status line; the closing "?" covers a value outside the listed enumerators.
const char *motionName(SimMotor::Motion m)
{
    switch (m) {
    case SimMotor::Motion::Idle: return "idle";
    case SimMotor::Motion::Position: return "go_to";
    case SimMotor::Motion::Velocity: return "v_dest";
    case SimMotor::Motion::Brake: return "brake";
    case SimMotor::Motion::HomeSeek: return "home (seek)";
    case SimMotor::Motion::HomeRelease: return "home (release)";
    }
    return "?";
}

// The fault command `w` names, with its amount in `n`; null when `w` is no
// well-formed fault command.
const FaultCommand *faultCommand(const std::vector<std::string> &w, long long &n)
{
    // Expects w to be non-empty, as execute guarantees. The first entry whose word matches
    // decides: a wrong word count or an amount outside 0..maxAmount gives null at once rather than
    // trying later entries. For an entry with maxAmount 10, an amount of 10 is accepted with n =
    // 10, while 11 gives null.
    for (const FaultCommand &f : FaultCommands) {
        if (w[0] != f.word)
            continue;
        if (!f.takesAmount)
            return w.size() == 1 ? &f : nullptr;
        return w.size() == 2 && toInt(w[1], n) && n >= 0 && n <= f.maxAmount ? &f : nullptr;
    }
    return nullptr;
}

// Confirmation text for each fault; n appears only in the texts of kinds that take an amount.
std::string faultText(Fault fault, long long n)
{
    switch (fault) {
    case Fault::DropReplies:
        return "dropping the next " + std::to_string(n) + " replies\n";
    case Fault::CorruptChecksum:
        return "the next frame goes out with a bad checksum\n";
    case Fault::DelayReplies:
        return "replies delayed by " + std::to_string(n) + " ms\n";
    case Fault::Noise:
        return "sending " + std::to_string(n) + " bytes of noise\n";
    }
    return {};
}

} // namespace

std::string SimConsole::helpText()
{
    // The fault lines come from each FaultCommands entry's help text, so the list always matches
    // the table.
    std::string text = "Commands:\n"
           "  in N 0|1        set input N (1-6) off or on\n"
           "  in run 0|1      hold the RUN input (a rising edge starts the program)\n"
           "  in stop 0|1     hold the STOP input (a rising edge stops the program)\n"
           "  run             press RUN: start the stored program\n"
           "  stop            press STOP: stop the stored program\n"
           "  status          motors, inputs, outputs, program\n"
           "  clock           the simulated clock, the program's start and end, input changes\n"
           "  lines on|off    report every executed line (code 15)\n"
           "  reset           power cycle (sends code 10 when ready)\n"
           "Faults:\n";
    for (const FaultCommand &f : FaultCommands)
        text += f.help;
    text += "  corrupt-record K|off  store command K with one bit wrong from now on\n"
            "  pace on|off     both directions at the 111111-baud wire rate\n"
            "  hangup [MS]     unplug (the station sees a hang-up); plug back after MS\n"
            "  plug            plug back in (a new device path)\n"
            "  quit            end the simulator\n";
    return text;
}

std::string SimConsole::statusText() const
{
    std::ostringstream out;
    // Motors are numbered from 1 to 3 for IndexerSim::motor.
    for (int m = 1; m <= 3; ++m) {
        const SimMotor &mo = m_sim.motor(m);
        out << "motor " << m << ": position " << mo.positionCounter() << ", speed register " << mo.speedRegister()
            << ", " << motionName(mo.motion()) << " (vmin " << mo.vmin << ", vmax " << mo.vmax << ", amax "
            << mo.amax << ", mode " << mo.mode << ")\n";
    }
    out << "outputs:";
    for (int i = 1; i <= IndexerSim::Outputs; ++i)
        out << ' ' << (m_sim.output(i) ? 1 : 0);
    out << "  enable " << (m_sim.enableOutput() ? 1 : 0) << "\ninputs:";
    // Numbered inputs 1-6 are listed first; RUN and STOP follow, read by their own IndexerSim
    // input numbers.
    for (int i = 1; i <= 6; ++i)
        out << ' ' << (m_sim.input(i) ? 1 : 0);
    out << "  RUN " << (m_sim.input(IndexerSim::InputRun) ? 1 : 0) << "  STOP "
        << (m_sim.input(IndexerSim::InputStop) ? 1 : 0) << '\n';
    out << "program: " << m_sim.eeprom().count << " commands, ";
    // The line number shown is one higher than programLine().
    if (m_sim.running())
        out << "running at line " << m_sim.programLine() + 1 << ", counter " << m_sim.counter();
    else
        out << "stopped";
    out << "\nfirmware " << int(m_sim.firmwareMajor()) << '.' << int(m_sim.firmwareMinor())
        << (m_sim.paced() ? ", paced" : "") << '\n';
    return out.str();
}

std::string SimConsole::clockText() const
{
    std::ostringstream out;
    out << "clock " << m_sim.nowMicros() << " us\n";
    const std::int64_t started = m_sim.programStartedMicros();
    const std::int64_t ended = m_sim.programEndedMicros();
    // A negative start means no run has begun. An end earlier than the start means the current run
    // is still going. A span of 1234567 us prints as 1234.567 ms; the remainder is padded to three
    // digits, so 5 us prints as 0.005 ms.
    if (started < 0) {
        out << "program never started\n";
    } else {
        out << "program started " << started << " us";
        if (ended >= started)
            out << ", ended " << ended << " us, ran " << (ended - started) / 1000 << '.' << std::setw(3)
                << std::setfill('0') << (ended - started) % 1000 << " ms\n";
        else
            out << ", running\n";
    }
    // Only slots that execute has set (not -1) are listed. Slot i reports input i, so RUN and STOP
    // appear under their IndexerSim numbers.
    for (int i = 1; i <= int(m_inputChangedAt.size()); ++i)
        if (m_inputChangedAt[std::size_t(i - 1)] >= 0)
            out << "input " << i << (m_sim.input(i) ? " on" : " off") << " at " << m_inputChangedAt[std::size_t(i - 1)]
                << " us\n";
    return out.str();
}

SimConsole::Result SimConsole::execute(const std::string &line)
{
    const auto w = words(line);
    Result r;
    if (w.empty())
        return r;
    const std::string &cmd = w[0];
    long long n = 0;
    bool on = false;

    if (cmd == "help" || cmd == "?") {
        r.text = helpText();
    } else if (cmd == "in" && w.size() == 3 && toSwitch(w[2], on)) {
        // input stays 0 when the second word is none of run, stop or 1-6, which selects the error
        // reply.
        int input = 0;
        if (w[1] == "run")
            input = IndexerSim::InputRun;
        else if (w[1] == "stop")
            input = IndexerSim::InputStop;
        else if (toInt(w[1], n) && n >= 1 && n <= 6)
            input = int(n);
        if (input == 0) {
            r.text = "inputs are 1-6, run and stop\n";
        } else {
            // The time is recorded only on a real change, so repeating "in 3 1" keeps the first
            // timestamp.
            if (m_sim.input(input) != on)
                m_inputChangedAt[std::size_t(input - 1)] = m_sim.nowMicros();
            m_sim.setInput(input, on);
            r.text = "input " + w[1] + (on ? " on\n" : " off\n");
        }
    } else if (cmd == "run" && w.size() == 1) {
        // A press is a rising edge and then a falling edge in one call. running() is read right
        // after, so the reply says whether that edge started the program.
        m_sim.setInput(IndexerSim::InputRun, true);
        m_sim.setInput(IndexerSim::InputRun, false);
        r.text = m_sim.running() ? "program running\n" : "program not started\n";
    } else if (cmd == "stop" && w.size() == 1) {
        m_sim.setInput(IndexerSim::InputStop, true);
        m_sim.setInput(IndexerSim::InputStop, false);
        r.text = "program stopped\n";
    } else if (cmd == "clock" && w.size() == 1) {
        r.text = clockText();
    } else if (cmd == "status" && w.size() == 1) {
        r.text = statusText();
    } else if (cmd == "lines" && w.size() == 2 && toSwitch(w[1], on)) {
        m_sim.setLineReports(on);
        r.text = on ? "line reports on\n" : "line reports off\n";
    } else if (cmd == "reset" && w.size() == 1) {
        m_sim.restart();
        r.text = "restarting\n";
    } else if (cmd == "corrupt-record" && w.size() == 2 && w[1] == "off") {
        m_sim.setFaultyRecord(0);
        r.text = "every command is stored as sent\n";
    } else if (cmd == "corrupt-record" && w.size() == 2 && toInt(w[1], n) && n >= 1 && n <= 999) {
        m_sim.setFaultyRecord(int(n));
        r.text = "command " + std::to_string(n) + " is stored with one bit wrong\n";
    } else if (const FaultCommand *f = faultCommand(w, n)) {
        m_sim.inject(f->fault, int(n));
        r.text = faultText(f->fault, n);
    } else if (cmd == "pace" && w.size() == 2 && toSwitch(w[1], on)) {
        m_sim.setPaced(on);
        r.text = on ? "paced at 111111 baud\n" : "pacing off\n";
    } else if (cmd == "hangup" && (w.size() == 1 || (w.size() == 2 && toInt(w[1], n) && n >= 0 && n <= 3600000))) {
        r.action = Action::HangUp;
        r.replugAfterMs = w.size() == 2 ? int(n) : -1;
    } else if (cmd == "plug" && w.size() == 1) {
        r.action = Action::Plug;
    } else if ((cmd == "quit" || cmd == "exit") && w.size() == 1) {
        r.action = Action::Quit;
    } else {
        // Echoes the whole raw line, not just the first word.
        r.text = "unknown command: " + line + " (help lists the commands)\n";
    }
    return r;
}

} // namespace kv512::sim
