#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv512::motion {

// A change of one digital input at a moment of the program's time.
struct InputEvent
{
    std::int64_t atMicros = 0;   // from the program's start
    int input = 0;               // 1..6
    bool on = false;

    bool operator==(const InputEvent &) const = default;
};

// The inputs' script of an estimate: one moment a line, in seconds from the
// program's start, followed by one or more settings, for example
//     2.0 in3=1
//     2.5 in3=0 in4=1
// A '#' starts a comment; blank lines are skipped. The events come out in
// time order (equal times keep the script's order).
struct InputScript
{
    std::vector<InputEvent> events;

    // False, with a message naming the line, on anything else.
    static bool parse(const std::string &text, InputScript &out, std::string *error = nullptr);
};

} // namespace kv512::motion
