#pragma once

#include <cstdint>

// Fields of two, three and four bytes, most significant byte first, as the
// frames, the command records, the EEPROM image and the program files carry
// them. Plain C++, shared by the station and the simulator.
namespace kv512::be {

inline constexpr std::uint16_t get16(const std::uint8_t *p)
{
    return std::uint16_t((unsigned(p[0]) << 8) | unsigned(p[1]));
}

inline constexpr std::uint32_t get24(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | std::uint32_t(p[2]);
}

inline constexpr std::uint32_t get32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline constexpr void put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

// The low 24 bits of `v`.
inline constexpr void put24(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 16);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v);
}

inline constexpr void put32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

} // namespace kv512::be
