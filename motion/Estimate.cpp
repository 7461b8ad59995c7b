/*
 * Estimates how long a stored program runs and what its motors do, by driving the program
 * interpreter and three simulated motors on a 1 ms clock with no device attached. Run::go advances
 * the clock, applies scripted input changes, steps the motors, and records travel, samples and
 * input waits. On each jump back it asks repeats() whether the whole machine state has recurred,
 * keeping snapshots by Brent's doubling method. Because a repetition is only noticed at least one
 * cycle late, estimate() replays a fresh Run with firstReached to find the earliest moment that
 * state was reached.
 */
#include "motion/Estimate.h"

#include "motion/ProgramInterpreter.h"
#include "motion/SimMotor.h"
#include "protocol/CommandTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv512::motion {

namespace {

// One tick of simulated time, in microseconds; the motors advance 0.001 s per tick to match.
constexpr std::int64_t TickMicros = 1000;

// Whether a command leaves the machine as it was: a program that runs only
// these while its motors stand waits, it does not work.
bool waitsOnly(std::uint8_t type)
{
    // Only jumps and timed waits count here; any other command ends an input wait (trackWait) and
    // rules out an endless wait (go).
    return type == CmdJumpLine || type == CmdCounterJump || type == CmdInputJump || type == CmdWaitMs;
}

bool positional(SimMotor::Motion m)
{
    // Any of these motions updates m_positionalSinceKept in go, so that repeats() does not match a
    // velocity motor whose position was later used.
    return m == SimMotor::Motion::Position || m == SimMotor::Motion::HomeSeek || m == SimMotor::Motion::HomeRelease;
}

// Everything the program's future depends on, taken on a jump back. A
// motor turning at a set speed is compared without its position, which
// then must not matter until the state comes round again (checked apart).
struct Snapshot
{
    int pc = 0;
    std::uint32_t counter = 0;
    bool usb = false;
    bool enable = false;
    std::array<bool, io::Outputs> outputs{};
    std::array<bool, io::Inputs> inputs{};
    std::array<SimMotor, 3> motors{};
    // Recorded for the cycle's timing only; sameState ignores it.
    std::int64_t at = 0;

    bool sameState(const Snapshot &o) const
    {
        // SimMotor is compared whole, so a velocity motor matches only because snapshot() cleared
        // its position first.
        return pc == o.pc && counter == o.counter && usb == o.usb && enable == o.enable && outputs == o.outputs
               && inputs == o.inputs && motors == o.motors;
    }
};

class Run
{
public:
    // The interpreter gets a callback that discards its first kind of output, and another that
    // keeps the last text it reports; go copies that text into endText.
    Run(const StoredProgram &program, const EstimateOptions &options)
        : m_program(program)
        , m_o(options)
        , m_interpreter(Machine{program, m_motors, m_outputs, m_inputs, m_enable,
                                [](std::uint8_t, const Machine::Bytes &) {},
                                [this](const std::string &text) { m_lastEvent = text; }})
    {
        for (std::size_t i = 0; i < m_motors.size(); ++i) {
            // Both values are clamped to at least 1 because every revolution figure divides by
            // stepsPerRev times division.
            m_motors[i].division = std::max(1, options.motors[i].division);
            m_motors[i].stepsPerRev = std::max(1, options.motors[i].stepsPerRev);
        }
        m_interpreter.setLineReports(false);
    }

    EstimateResult go();
    // Runs again until the state `cycle` is first reached, at its line;
    // returns that moment (-1 when not before `until`).
    std::int64_t firstReached(const Snapshot &cycle, std::int64_t until);
    const Snapshot &cycleState() const { return m_kept; }

private:
    void applyInputs(std::int64_t before);
    int lineToRun() const;
    void afterLine(int executed, std::int64_t now);
    void trackWait(int executed, std::uint8_t type, std::int64_t now);
    void closeWait(std::int64_t now, bool endless);
    bool repeats(std::int64_t now);
    void sample(std::int64_t now);
    Snapshot snapshot(std::int64_t now) const;
    void skipWait(std::int64_t &now);
    bool inputJumpTaken(const StoredProgram::Record &r) const;

    const StoredProgram &m_program;
    const EstimateOptions &m_o;
    std::array<SimMotor, 3> m_motors{};
    std::array<bool, io::Outputs> m_outputs{};
    std::array<bool, io::Inputs> m_inputs{};
    bool m_enable = false;
    std::string m_lastEvent;
    ProgramInterpreter m_interpreter;
    std::size_t m_nextInput = 0;
    EstimateResult m_r;

    // The wait for an input under way: the input jump that repeats, how it
    // went, since when; and whether only waiting commands ran since it.
    struct
    {
        // The 0-based index of the last input jump seen, or -1 before any.
        int line = -1;
        bool taken = false;
        // The time of that pass; when the next pass repeats it, the wait is counted from here
        // rather than from the second pass.
        std::int64_t at = 0;
        bool onlyWaiting = false;
        bool active = false;
        std::int64_t from = 0;
    } m_wait;

    // Repetition (Brent's method): the state kept, and what happened since.
    Snapshot m_kept;
    // Cleared by applyInputs whenever an input event is consumed, so that a state seen before an
    // input change never counts as repeating.
    bool m_haveKept = false;
    // The number of jump backs after which the kept snapshot is replaced: 1, 2, 4, 8 and so on.
    int m_power = 1;
    int m_sinceKept = 0;
    std::array<bool, 3> m_positionalSinceKept{};
    bool m_onlyWaitingSinceKept = true;
    int m_inputJumpSinceKept = -1;
};

bool Run::inputJumpTaken(const StoredProgram::Record &r) const
{
    // The record holds the input number at P1+4 and its level at P1+5. The jump counts as taken
    // when that input stands at that level; an input number outside 1..DigitalInputs never counts
    // as taken.
    const int input = r[recordfield::P1 + 4];
    return input >= 1 && input <= io::DigitalInputs
           && m_inputs[std::size_t(input - 1)] == (r[recordfield::P1 + 5] != 0);
}

void Run::applyInputs(std::int64_t before)
{
    // Events are used in list order and the loop stops at the first one not earlier than `before`,
    // so an event listed after a later one waits for it. An event at t is applied on the first
    // tick after t.
    while (m_nextInput < m_o.inputs.size() && m_o.inputs[m_nextInput].atMicros < before) {
        const InputEvent &e = m_o.inputs[m_nextInput++];
        m_haveKept = false; // the future changed: look for repetition afresh
        // An out-of-range or unchanged input still resets m_haveKept but is not passed to the
        // interpreter.
        if (e.input < 1 || e.input > io::DigitalInputs || m_inputs[std::size_t(e.input - 1)] == e.on)
            continue;
        m_inputs[std::size_t(e.input - 1)] = e.on;
        m_interpreter.inputChanged(e.input, e.on);
    }
}

// The line the next tick runs, -1 when it runs none (a wait holds).
int Run::lineToRun() const
{
    if (!m_interpreter.running())
        return -1;
    switch (m_interpreter.block()) {
    case ProgramInterpreter::Block::None:
        return m_interpreter.line();
    case ProgramInterpreter::Block::WaitMs:
        // Whether a timed wait ends depends on the tick time, which this method does not have; go
        // resolves -2 against waitUntil.
        return -2; // decided by the clock: see go()
    case ProgramInterpreter::Block::WaitMotor:
        for (std::size_t i = 0; i < m_motors.size(); ++i)
            if (m_interpreter.waitMotors()[i] && m_motors[i].busy())
                return -1;
        // When the watched motors are at rest, or during a timed wait that ends, the tick is
        // counted as running the line after line().
        return m_interpreter.line() + 1;
    }
    return -1;
}

void Run::closeWait(std::int64_t now, bool endless)
{
    if (!m_wait.active)
        return;
    m_wait.active = false;
    // m_wait.line is 0-based and waits are stored 1-based, hence the +1 in the lookup.
    const auto &r = m_program.records[std::size_t(m_wait.line)];
    auto it = std::find_if(m_r.waits.begin(), m_r.waits.end(),
                           [&](const EstimateResult::InputWait &w) { return w.line == m_wait.line + 1; });
    if (it == m_r.waits.end()) {
        EstimateResult::InputWait w;
        w.line = m_wait.line + 1;
        w.input = r[recordfield::P1 + 4];
        // Jumping back while the input is at p6 waits for the other level;
        // passing on while it is not waits for p6.
        w.level = m_wait.taken ? r[recordfield::P1 + 5] == 0 : r[recordfield::P1 + 5] != 0;
        w.firstMicros = m_wait.from;
        m_r.waits.push_back(w);
        it = m_r.waits.end() - 1;
    }
    ++it->times;
    // Every pass of the same wait adds to one entry; `endless` keeps the value from the last
    // close.
    it->totalMicros += now - m_wait.from;
    it->endless = endless;
}

void Run::trackWait(int executed, std::uint8_t type, std::int64_t now)
{
    if (type == CmdInputJump) {
        const bool taken = inputJumpTaken(m_program.records[std::size_t(executed)]);
        // A second identical pass of the same input jump, with only waiting commands between the
        // two passes, confirms a wait. The wait is dated from the first pass.
        if (m_wait.line == executed && m_wait.onlyWaiting && m_wait.taken == taken) {
            if (!m_wait.active) {
                m_wait.active = true;
                m_wait.from = m_wait.at;
            }
        } else {
            closeWait(now, false);
        }
        m_wait.line = executed;
        m_wait.taken = taken;
        m_wait.at = now;
        m_wait.onlyWaiting = true;
    } else if (!waitsOnly(type)) {
        m_wait.onlyWaiting = false;
        closeWait(now, false);
    }
}

// Called on a jump back: true once the state is one seen before, with no
// input change left to come.
Snapshot Run::snapshot(std::int64_t now) const
{
    Snapshot s;
    s.pc = m_interpreter.line();
    s.counter = m_interpreter.counter();
    s.usb = m_interpreter.usbMessages();
    s.enable = m_enable;
    s.outputs = m_outputs;
    s.inputs = m_inputs;
    s.motors = m_motors;
    for (auto &m : s.motors)
        if (m.motion() == SimMotor::Motion::Velocity)
            m.clearPosition();
    s.at = now;
    return s;
}

bool Run::repeats(std::int64_t now)
{
    // The snapshot is taken before the early return because the kept state must describe this same
    // moment when it is replaced below.
    const Snapshot s = snapshot(now);
    if (m_nextInput < m_o.inputs.size())
        return false;
    if (m_haveKept && s.sameState(m_kept)) {
        bool positionMatters = false;
        for (std::size_t i = 0; i < m_motors.size(); ++i)
            positionMatters = positionMatters
                              || (m_kept.motors[i].motion() == SimMotor::Motion::Velocity && m_positionalSinceKept[i]);
        if (!positionMatters) {
            m_r.cycleMicros = now - m_kept.at;
            m_r.cycleLine = m_kept.pc + 1;
            m_r.cycleFromMicros = m_kept.at;
            return true;
        }
    }
    // This is Brent's scheme: the snapshot is replaced after 1, 2, 4, … jump backs, so that any
    // cycle length is caught within a bounded number of passes.
    if (!m_haveKept || ++m_sinceKept == m_power) {
        m_power = m_haveKept ? m_power * 2 : 1;
        m_haveKept = true;
        m_kept = s;
        m_sinceKept = 0;
        m_positionalSinceKept = {};
        m_onlyWaitingSinceKept = true;
        m_inputJumpSinceKept = -1;
    }
    return false;
}

void Run::sample(std::int64_t now)
{
    EstimateResult::Sample s;
    s.atMicros = now;
    for (std::size_t i = 0; i < m_motors.size(); ++i) {
        const double perRev = double(m_motors[i].stepsPerRev) * m_motors[i].division;
        s.position[i] = m_motors[i].position();
        // Example: 200 steps per revolution at 1/8 microstepping gives 1600 per revolution; a
        // velocity of 3200 reads as 2 revolutions per second.
        s.speed[i] = m_motors[i].velocity() / perRev;
    }
    s.line = m_interpreter.running() ? m_interpreter.line() + 1 : 0;
    m_r.samples.push_back(s);
}

// A timed wait with every motor at rest changes nothing until it ends or an
// input changes: the clock goes straight to the tick before that.
void Run::skipWait(std::int64_t &now)
{
    if (!m_interpreter.running() || m_interpreter.block() != ProgramInterpreter::Block::WaitMs)
        return;
    for (const auto &m : m_motors)
        if (m.busy())
            return;
    // The wait's end is rounded up to a whole tick. Example: waitUntil 2500 µs gives a wake of
    // 3000, but an input event at 1700 µs makes it 2000, the tick that applies it. The clock stops
    // one tick short, so the normal loop then runs that tick.
    std::int64_t wake = (m_interpreter.waitUntil() + TickMicros - 1) / TickMicros * TickMicros;
    if (m_nextInput < m_o.inputs.size())
        wake = std::min(wake, m_o.inputs[m_nextInput].atMicros / TickMicros * TickMicros + TickMicros);
    // The cap is limited the same way, so the loop still meets the cap check on time.
    wake = std::min(wake, m_o.capMicros / TickMicros * TickMicros + TickMicros);
    const std::int64_t last = wake - TickMicros; // the last tick that changes nothing
    if (last <= now)
        return;
    const std::int64_t every = std::int64_t(m_o.sampleEveryMs) * TickMicros;
    if (every > 0)
        for (std::int64_t t = (now / every + 1) * every; t <= last; t += every)
            sample(t);
    now = last;
}

EstimateResult Run::go()
{
    m_interpreter.start();
    if (!m_interpreter.running()) {
        m_r.endText = m_lastEvent;
        return m_r;
    }
    const std::int64_t every = std::int64_t(m_o.sampleEveryMs) * TickMicros;
    if (every > 0)
        sample(0);
    std::int64_t now = 0;
    for (;;) {
        skipWait(now);
        const std::int64_t next = now + TickMicros;
        // A cap that falls exactly on a tick still lets that tick run.
        if (next > m_o.capMicros) {
            closeWait(now, false);
            m_r.ending = EstimateResult::Ending::Cap;
            m_r.endMicros = now;
            m_r.endLine = m_interpreter.line() + 1;
            break;
        }
        applyInputs(next);
        int executed = lineToRun();
        if (executed == -2)
            executed = next >= m_interpreter.waitUntil() ? m_interpreter.line() + 1 : -1;
        m_interpreter.tick(next);
        std::array<double, 3> before{};
        for (std::size_t i = 0; i < m_motors.size(); ++i)
            before[i] = m_motors[i].position();
        for (auto &m : m_motors)
            m.tick(0.001);
        for (std::size_t i = 0; i < m_motors.size(); ++i) {
            const SimMotor &m = m_motors[i];
            const double perRev = double(m.stepsPerRev) * m.division;
            const double moved = std::fabs(m.position() - before[i]);
            m_r.motors[i].travelSteps += moved;
            m_r.motors[i].travelRevs += moved / perRev;
            // topSpeed is recorded as an absolute value, so a motor's speed counts the same in
            // either direction.
            m_r.motors[i].topSpeed = std::max(m_r.motors[i].topSpeed, std::fabs(m.velocity()) / perRev);
            m_positionalSinceKept[i] = m_positionalSinceKept[i] || positional(m.motion());
        }
        now = next;
        if (every > 0 && now % every == 0)
            sample(now);

        // This excludes -1 (nothing ran) and an index past the last record.
        const bool ranLine = executed >= 0 && executed < m_program.count;
        const std::uint8_t type = ranLine ? m_program.records[std::size_t(executed)][recordfield::Type] : 0;
        if (!m_interpreter.running()) {
            closeWait(now, false);
            m_r.ending = EstimateResult::Ending::Ended;
            // The end time is taken from the interpreter's own start and end stamps rather than
            // the tick clock.
            m_r.endMicros = m_interpreter.endedAt() - m_interpreter.startedAt();
            m_r.endLine = executed + 1;
            m_r.endText = m_lastEvent;
            break;
        }
        if (!ranLine)
            continue;
        trackWait(executed, type, now);
        if (!waitsOnly(type))
            m_onlyWaitingSinceKept = false;
        if (type == CmdInputJump)
            m_inputJumpSinceKept = executed;
        // Only a jump back, or a jump to itself, can close a cycle; repeats() is asked nothing
        // else.
        if (!isJumpType(type) || m_interpreter.line() > executed)
            continue;
        // Kept before repeats() may start a new stretch of observation.
        const bool waiting = m_onlyWaitingSinceKept && m_inputJumpSinceKept >= 0;
        const int waitLine = m_inputJumpSinceKept;
        if (!repeats(now))
            continue;
        m_r.endMicros = now;
        m_r.endLine = m_interpreter.line() + 1;
        if (waiting) {
            const auto &r = m_program.records[std::size_t(waitLine)];
            m_r.ending = EstimateResult::Ending::EndlessWait;
            m_r.endLine = waitLine + 1;
            m_r.waitInput = r[recordfield::P1 + 4];
            m_r.waitLevel = inputJumpTaken(r) ? r[recordfield::P1 + 5] == 0 : r[recordfield::P1 + 5] != 0;
            // When the input jump ran only once per cycle, trackWait never saw two passes. In that
            // case the wait is opened at the cycle's start before closing it as endless.
            if (!m_wait.active) { // a one-pass loop: the wait began with the cycle
                m_wait.active = true;
                m_wait.line = waitLine;
                m_wait.taken = inputJumpTaken(r);
                m_wait.from = m_r.cycleFromMicros;
            }
            closeWait(now, true);
        } else {
            m_r.ending = EstimateResult::Ending::Cycle;
            closeWait(now, false);
        }
        break;
    }
    // A final sample is added unless the last sample is already at the end time.
    if (every > 0 && (m_r.samples.empty() || m_r.samples.back().atMicros != now))
        sample(now);
    return m_r;
}

} // namespace

std::int64_t Run::firstReached(const Snapshot &cycle, std::int64_t until)
{
    m_interpreter.start();
    const auto at = [&](std::int64_t now) {
        // The state must be met at the start of a line, with no wait blocking, to count the same
        // way as a jump back does in go.
        return m_interpreter.running() && m_interpreter.block() == ProgramInterpreter::Block::None
               && m_interpreter.line() == cycle.pc && snapshot(now).sameState(cycle);
    };
    // Each moment is checked before its tick, so that `now` here means the same as the post-tick
    // time at which go took the snapshot.
    for (std::int64_t now = 0; now <= until && m_interpreter.running(); now += TickMicros) {
        if (at(now))
            return now;
        applyInputs(now + TickMicros);
        m_interpreter.tick(now + TickMicros);
        for (auto &m : m_motors)
            m.tick(0.001);
    }
    return -1;
}

EstimateResult estimate(const StoredProgram &program, const EstimateOptions &options)
{
    Run run(program, options);
    EstimateResult r = run.go();
    if (r.ending == EstimateResult::Ending::Cycle || r.ending == EstimateResult::Ending::EndlessWait) {
        // The repetition shows at a jump back; the cycle began where its
        // state was first reached.
        Run again(program, options);
        // The search is bounded by the moment the state was first kept, because it cannot first
        // appear later than that. If nothing is found, the detected moment stands.
        const std::int64_t first = again.firstReached(run.cycleState(), r.cycleFromMicros);
        if (first >= 0)
            r.cycleFromMicros = first;
    }
    return r;
}

} // namespace kv512::motion
