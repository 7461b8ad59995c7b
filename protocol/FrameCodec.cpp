/*
 * Builds outgoing frames and reassembles incoming ones. encodeInto lays out sync, length, code,
 * status, payload and sum in a 64-byte array, and encode returns only the bytes it used.
 * Receiver::putByte hunts for the sync bytes while tracking progress in m_sync. It then buffers
 * bytes until the declared length is complete and lets checkFrame verify the sum.
 */
#include "protocol/FrameCodec.h"

#include <algorithm>

namespace kv512::frame {

int encodeInto(std::array<std::uint8_t, BufferSize> &out, std::uint8_t code, std::uint8_t status,
               const std::uint8_t *payload, int payloadLength)
{
    // The clamp keeps the frame within the buffer. For example, a 3-byte payload gives L = 5, sums
    // bytes 0..9 into offsets 10 and 11, and returns 12.
    const int n = std::clamp(payloadLength, 0, MaxPayload);
    out[0] = Sync;
    out[1] = Sync;
    out[2] = Sync;
    out[LengthAt] = std::uint8_t(((n + 2) >> 8) & 0xFF);
    out[LengthAt + 1] = std::uint8_t((n + 2) & 0xFF);
    out[CodeAt] = code;
    out[StatusAt] = status;
    for (int i = 0; i < n; ++i)
        out[std::size_t(PayloadAt + i)] = payload[i];
    std::uint32_t sum = 0;
    for (int i = 0; i < n + PayloadAt; ++i)
        sum += out[std::size_t(i)];
    out[std::size_t(PayloadAt + n)] = std::uint8_t((sum >> 8) & 0xFF);
    out[std::size_t(PayloadAt + n + 1)] = std::uint8_t(sum & 0xFF);
    return n + Overhead;
}

std::vector<std::uint8_t> encode(std::uint8_t code, std::uint8_t status, const std::vector<std::uint8_t> &payload)
{
    std::array<std::uint8_t, BufferSize> buf{};
    const int len = encodeInto(buf, code, status, payload.data(), int(payload.size()));
    return {buf.begin(), buf.begin() + len};
}

bool Receiver::putByte(std::uint8_t b)
{
    if (m_sync == 3) {
        m_buf[std::size_t(m_fill)] = b;
        ++m_fill;
        if (m_fill == 5) {
            // m_declared is valid only from the fifth byte on, which is why the completion test
            // below also requires m_fill >= 5.
            m_declared = m_buf[3] * 256 + m_buf[4];
            if (m_declared < 2 || m_declared > MaxDeclaredLength) {
                m_sync = 0;
                m_fill = 0;
                return false;
            }
        }
        // L = 5 completes at 12 bytes; L = 57, the largest accepted, fills all 64 bytes of the
        // buffer.
        if (m_fill >= 5 && m_fill == m_declared + 7) {
            m_sync = 0;
            m_fill = 0;
            return checkFrame();
        }
        return false;
    }

    m_buf[std::size_t(m_fill)] = b;
    if (m_buf[0] == 0xFF && m_sync == 0) {
        m_sync = 1;
        m_fill = 1;
    } else if (m_buf[1] == 0xFF && m_sync == 1) {
        m_sync = 2;
        m_fill = 2;
    } else if (m_buf[2] == 0xFF && m_sync == 2) {
        m_sync = 3;
        m_fill = 3;
    } else {
        m_sync = 0;
        m_fill = 0;
    }
    return false;
}

bool Receiver::checkFrame() const
{
    if (m_buf[0] != 0xFF || m_buf[1] != 0xFF || m_buf[2] != 0xFF)
        return false;
    const int len = declaredLengthOfBuffer();
    if (len < 2 || len > MaxDeclaredLength)
        return false;
    const int received = m_buf[std::size_t(len + 5)] * 256 + m_buf[std::size_t(len + 6)];
    std::uint32_t sum = 0;
    for (int i = 0; i <= len + 4; ++i)
        sum += m_buf[std::size_t(i)];
    return int(sum & 0xFFFF) == received;
}

} // namespace kv512::frame
