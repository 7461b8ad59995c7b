#pragma once

#include "motion/InputScript.h"
#include "motion/StoredProgram.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kv512::motion {

// How long a stored program runs and what its motors do, found by running
// it on the indexer's own interpreter and motor model (as kv512-sim does),
// on a simulated clock and without any device.
//
// The program starts at time 0; its first line runs on the tick at 1 ms,
// one line a tick. Inputs are off unless the script sets them; a change at
// time t counts from the first tick after t. The run ends when the program
// ends, when it is found to repeat itself for ever (the same state twice on
// a jump back, with no input change left to come), or at the cap.
struct EstimateOptions
{
    struct Motor
    {
        int division = 8;       // the N of 1/N microstepping until a drv command
        int stepsPerRev = 200;
    };
    std::array<Motor, 3> motors{};
    std::vector<InputEvent> inputs;
    // Simulated time after which the run is given up.
    std::int64_t capMicros = std::int64_t(3600) * 1000000;
    // A sample of the motors every this many ms (0: none).
    int sampleEveryMs = 0;
};

struct EstimateResult
{
    enum class Ending {
        Ended,        // the program came to its end (end, a jump or a run past the last line)
        Cycle,        // it repeats a cycle for ever
        EndlessWait,  // it waits for an input that never comes
        Cap,          // still running when the cap was reached
    };
    Ending ending = Ending::Ended;
    // Program time of the end (Ended), of the cap (Cap), or of the moment
    // the repetition was found (Cycle, EndlessWait).
    std::int64_t endMicros = 0;
    int endLine = 0;              // 1-based: the line it ended on or waits at
    std::string endText;          // the interpreter's words ("program ended at line 7")

    // Cycle and EndlessWait: one pass of the cycle, the line it starts at
    // (the target of its jump back) and the moment the program first stood
    // at that line in the cycle's state.
    std::int64_t cycleMicros = 0;
    int cycleLine = 0;
    std::int64_t cycleFromMicros = 0;

    // EndlessWait: the input waited for and the level that would end it.
    int waitInput = 0;
    bool waitLevel = false;

    struct Motor
    {
        double travelSteps = 0;   // steps (the position counter's unit), both ways
        double travelRevs = 0;    // revolutions, by the drv settings in force
        double topSpeed = 0;      // revolutions per second, either way
    };
    std::array<Motor, 3> motors{};

    // A wait for an input: a loop of jumps around one input jump that held
    // the program. Waits at the same line are counted together.
    struct InputWait
    {
        int line = 0;               // 1-based line of the input jump
        int input = 0;
        bool level = false;         // the level that ends the wait
        int times = 0;
        std::int64_t firstMicros = 0;
        std::int64_t totalMicros = 0;
        bool endless = false;       // the last one never ends
    };
    std::vector<InputWait> waits;

    struct Sample
    {
        std::int64_t atMicros = 0;
        std::array<double, 3> position{};  // steps
        std::array<double, 3> speed{};     // revolutions per second
        int line = 0;                      // 1-based line the program stands at, 0 once ended
    };
    std::vector<Sample> samples;
};

EstimateResult estimate(const StoredProgram &program, const EstimateOptions &options = {});

} // namespace kv512::motion
