#pragma once

#include "motion/StoredProgram.h"
#include "protocol/CommandTypes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kv512::test {

using Record = motion::StoredProgram::Record;

// Program records, 10 bytes: type, motor, valueA, valueB.
inline Record rec(int type, int motor, std::int32_t a = 0, std::int32_t b = 0)
{
    return motion::recordOf(type, motor, a, b);
}

// A command of the indexer as a whole with p1.. given.
inline Record flags(int type, std::initializer_list<int> p)
{
    Record r{};
    r[0] = std::uint8_t(type);
    r[1] = ControllerMotor;
    int k = 2;
    for (int v : p)
        r[std::size_t(k++)] = std::uint8_t(v);
    return r;
}

// if(inN=level) jump_line target
inline Record inputJump(int input, int level, int target)
{
    Record r = rec(CmdInputJump, ControllerMotor, target);
    r[6] = std::uint8_t(input);
    r[7] = std::uint8_t(level);
    return r;
}

inline Record waitMotor(int m1, int m2 = 0, int m3 = 0) { return flags(CmdWaitMotor, {m1, m2, m3}); }

// A motor set up as the compiler wants it: drv 1/8 with 200 steps (1600
// steps a revolution), v_min 0.1, v_max and a_max as given (milli-units).
inline std::vector<Record> setup(int motor, int vmax = 2000, int amax = 20000)
{
    Record drv = rec(CmdDriver, motor, 8, 200);
    return {drv, rec(CmdVmin, motor, 100), rec(CmdVmax, motor, vmax), rec(CmdAmax, motor, amax)};
}

inline std::vector<Record> operator+(std::vector<Record> a, const std::vector<Record> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline motion::StoredProgram stored(const std::vector<Record> &records)
{
    motion::StoredProgram p;
    for (const Record &r : records)
        p.records[std::size_t(p.count++)] = r;
    return p;
}

// The programs whose run time the estimate must get right, each with the
// input script it runs under; every one ends by itself within a few seconds.
struct TimedProgram
{
    const char *name;
    motion::StoredProgram program;
    std::string script;
};

inline std::vector<TimedProgram> timedPrograms()
{
    const Record end = rec(CmdEnd, ControllerMotor);
    std::vector<TimedProgram> t;
    t.push_back({"short ramp", stored(setup(1) + std::vector<Record>{rec(CmdGoTo, 1, 300), waitMotor(1), end}), ""});
    t.push_back({"long ramp",
                 stored(setup(1, 5000, 30000) + std::vector<Record>{rec(CmdGoTo, 1, 8000), waitMotor(1), end}), ""});
    t.push_back({"three motors at once",
                 stored(setup(1) + setup(2, 3000) + setup(3, 1000, 5000)
                        + std::vector<Record>{rec(CmdGoTo, 1, 2000), rec(CmdGoTo, 2, -3000), rec(CmdGoTo, 3, 500),
                                              waitMotor(1, 1, 1), end}),
                 ""});
    t.push_back({"speed mode, brake",
                 stored(setup(2) + std::vector<Record>{rec(CmdVdest, 2, -1500), rec(CmdWaitMs, ControllerMotor, 400),
                                                       rec(CmdBrake, 2), waitMotor(0, 1), end}),
                 ""});
    t.push_back({"speed mode, stop",
                 stored(setup(3) + std::vector<Record>{rec(CmdVdest, 3, 1000), rec(CmdWaitMs, ControllerMotor, 300),
                                                       rec(CmdStop, 3), waitMotor(0, 0, 1), end}),
                 ""});
    t.push_back({"homing",
                 stored(setup(1) + std::vector<Record>{rec(CmdGoTo, 1, 1200), waitMotor(1), rec(CmdHome, 1, 1000, 200),
                                                       waitMotor(1), end}),
                 ""});
    // Lines 5..10: three passes of an inner counter loop; line 11 leaves the
    // outer loop once input 4 is on.
    t.push_back({"nested loops",
                 stored(setup(1)
                        + std::vector<Record>{rec(CmdCounter, ControllerMotor, 2), rec(CmdGoTo, 1, 400), waitMotor(1),
                                              rec(CmdGoTo, 1, 0), waitMotor(1), rec(CmdCounterJump, ControllerMotor, 6),
                                              inputJump(4, 1, 14), rec(CmdWaitMs, ControllerMotor, 50),
                                              rec(CmdJumpLine, ControllerMotor, 5), end}),
                 "0.9 in4=1"});
    t.push_back({"timed waits",
                 stored(std::vector<Record>{rec(CmdWaitMs, ControllerMotor, 250), flags(CmdSetOut, {3, 1}),
                                            rec(CmdWaitMs, ControllerMotor, 120), flags(CmdSetOut, {3, 0}),
                                            rec(CmdWaitMs, ControllerMotor, 7), end}),
                 ""});
    t.push_back({"wait for an input",
                 stored(setup(1) + std::vector<Record>{inputJump(3, 0, 5), rec(CmdGoTo, 1, 800), waitMotor(1), end}),
                 "0.6 in3=1"});
    // Input 1 rising jumps to line 4 out of a long wait.
    motion::StoredProgram interrupted =
        stored(setup(1) + std::vector<Record>{rec(CmdWaitMs, ControllerMotor, 20000), end, end,
                                              rec(CmdGoTo, 1, -600), waitMotor(1), end});
    interrupted.inputJump[0] = {1, 0, 8, 1};
    t.push_back({"input interrupt", interrupted, "0.45 in1=1"});
    return t;
}

} // namespace kv512::test
