#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The frame format shared by the station and the indexer:
//   FF FF FF | length L (16-bit, = payload + 2) | code | status | payload | sum (16-bit)
// The sum is the arithmetic sum of every byte before it, modulo 65536. The
// status byte is 0 from the station and the program-running flag from the
// indexer. Plain C++ so that the simulator links it without Qt.
namespace kv512::frame {

inline constexpr int BufferSize = 64;
inline constexpr int MaxPayload = 55;        // so that a frame fits 64 bytes
inline constexpr int MaxDeclaredLength = MaxPayload + 2;
inline constexpr int Overhead = 9;           // sync, length, code, status, sum

// Byte offsets within a frame.
inline constexpr int LengthAt = 3;           // 16-bit declared length L
inline constexpr int CodeAt = 5;
inline constexpr int StatusAt = 6;           // the running flag from the indexer
inline constexpr int PayloadAt = 7;
inline constexpr std::uint8_t Sync = 0xFF;   // three of them open a frame

// Writes one frame into `out` and returns its length (payload + 9). The
// payload is cut to MaxPayload bytes.
int encodeInto(std::array<std::uint8_t, BufferSize> &out, std::uint8_t code, std::uint8_t status,
               const std::uint8_t *payload, int payloadLength);
std::vector<std::uint8_t> encode(std::uint8_t code, std::uint8_t status,
                                 const std::vector<std::uint8_t> &payload = {});

// Byte-at-a-time receiver: hunts for three 0xFF, takes the next two bytes as
// the length and completes the frame after L + 7 bytes. A declared length
// outside 2..57 is dropped at once and the hunt starts again with the next
// byte, so nothing is ever stored beyond the buffer.
class Receiver
{
public:
    // Feeds one byte. Returns true when it completed a valid frame, which then
    // stays readable through the accessors until the next byte is fed.
    bool putByte(std::uint8_t b);

    // True when the complete frame in the buffer has a matching sum.
    bool checkFrame() const;

    // Back to hunting, the partial frame forgotten (a new connection).
    void reset()
    {
        m_sync = 0;
        m_fill = 0;
        m_declared = 0;
    }

    const std::array<std::uint8_t, BufferSize> &buffer() const { return m_buf; }
    std::uint8_t code() const { return m_buf[CodeAt]; }
    std::uint8_t status() const { return m_buf[StatusAt]; }
    const std::uint8_t *payload() const { return m_buf.data() + PayloadAt; }
    int payloadLength() const { return declaredLengthOfBuffer() - 2; }
    int frameLength() const { return declaredLengthOfBuffer() + 7; }

    int syncState() const { return m_sync; }
    int fillPosition() const { return m_fill; }
    int declaredLength() const { return m_declared; }

private:
    int declaredLengthOfBuffer() const { return m_buf[LengthAt] * 256 + m_buf[LengthAt + 1]; }

    std::array<std::uint8_t, BufferSize> m_buf{};
    int m_declared = 0;
    int m_fill = 0;
    int m_sync = 0;
};

} // namespace kv512::frame
