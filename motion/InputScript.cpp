/*
 * Turns the text of an inputs' script into time-ordered input events. Each non-blank line, after
 * its '#' comment is stripped, gives one time (checked by toSeconds and capped at MaxSeconds) and
 * one event per setting after it (checked by toSetting). A bad line empties the events, writes a
 * message with the 1-based line number when an error string is given, and returns false. On
 * success the events are stable-sorted by microsecond time.
 */
#include "motion/InputScript.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace kv512::motion {

namespace {

// Seconds as written ("2", "2.5", "0.001"); a comma counts as the point.
bool toSeconds(std::string s, double &out)
{
    // The comma is replaced first so "2,5" passes the check below and reaches strtod as "2.5". The
    // check admits only digits and at most one point, so signs, exponents and "inf" are refused.
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos || std::count(s.begin(), s.end(), '.') > 1)
        return false;
    out = std::strtod(s.c_str(), nullptr);
    return std::isfinite(out);
}

// "inN=0" or "inN=1", N 1..6.
bool toSetting(const std::string &s, int &input, bool &on)
{
    // Only the exact five-character form is taken, so "in7=1", "in3=2" and "in3 = 1" all fail.
    if (s.size() != 5 || s.compare(0, 2, "in") != 0 || s[3] != '=' || s[2] < '1' || s[2] > '6'
        || (s[4] != '0' && s[4] != '1'))
        return false;
    input = s[2] - '0';
    on = s[4] == '1';
    return true;
}

} // namespace

bool InputScript::parse(const std::string &text, InputScript &out, std::string *error)
{
    // Cleared first, so an empty text ends with no events.
    out.events.clear();
    // The longest time a script may name: ten days, far past any cap.
    constexpr double MaxSeconds = 864000.0;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string time;
        if (!(words >> time))
            continue;
        double seconds = 0;
        const auto fail = [&](const std::string &why) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + why;
            out.events.clear();
            return false;
        };
        if (!toSeconds(time, seconds) || seconds > MaxSeconds)
            return fail("\"" + time + "\" is no time in seconds (for example 2.5 in3=1)");
        std::string setting;
        int settings = 0;
        while (words >> setting) {
            InputEvent e;
            if (!toSetting(setting, e.input, e.on))
                return fail("\"" + setting + "\" is no input setting: in1=0 ... in6=1");
            // Rounded to the nearest microsecond: 2.5 s gives 2500000, and 0.0000004 s gives 0.
            e.atMicros = std::llround(seconds * 1e6);
            out.events.push_back(e);
            ++settings;
        }
        if (settings == 0)
            return fail("an input setting is missing after the time (for example " + time + " in3=1)");
    }
    // A stable sort keeps settings with equal times in script order, so in "2 in3=1 in3=0" the off
    // event stays after the on event.
    std::stable_sort(out.events.begin(), out.events.end(),
                     [](const InputEvent &a, const InputEvent &b) { return a.atMicros < b.atMicros; });
    return true;
}

} // namespace kv512::motion
