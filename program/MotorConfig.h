#pragma once

#include <array>
#include <cstdint>

namespace kv512 {

// Last driver configuration set for one motor; not part of the program file.
struct MotorConfig
{
    std::int32_t stepDivision = 8;
    std::int32_t stepsPerRevolution = 200;

    bool operator==(const MotorConfig &) const = default;
};

using MotorConfigs = std::array<MotorConfig, 3>;

} // namespace kv512
