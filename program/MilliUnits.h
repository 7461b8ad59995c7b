#pragma once

#include <cmath>
#include <cstdint>

namespace kv512 {

// Speeds and accelerations are stored in milli-units: the typed value rounded
// to single precision, multiplied by 1000 in double precision, truncated
// toward zero (2.3 -> 2299, 1.5 -> 1500).
inline std::int32_t toMilliUnits(double typed)
{
    const float single = static_cast<float>(typed);
    return static_cast<std::int32_t>(std::trunc(static_cast<double>(single) * 1000.0));
}

} // namespace kv512
