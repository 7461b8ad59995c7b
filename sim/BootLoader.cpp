/*
 * Models the boot loader's receive phase. beginImage clears the buffer, takeByte records each byte
 * with its arrival time, and tick, polled with the current time, gives the verdict after QuietMs
 * of silence and returns to Off.
 */
#include "sim/BootLoader.h"

namespace kv512::sim {

void BootLoader::beginImage()
{
    m_state = State::Receiving;
    m_image.clear();
    m_total = 0;
    m_leadInChecked = false;
}

void BootLoader::takeByte(std::uint8_t b, std::int64_t atMicros)
{
    if (m_total == 1 && !m_leadInChecked) {
        m_leadInChecked = true;
        // A gap of 500 ms or more after the first byte marks that byte as the lead-in; it is
        // dropped and counting restarts from this byte.
        if (atMicros - m_lastByteAt >= std::int64_t(LeadInGapMs) * 1000) {
            m_image.clear();
            m_total = 0;
        }
    }
    ++m_total;
    // m_total counts every byte, so an oversized image is still measured and refused, while
    // storage stops growing.
    if (m_image.size() <= MaxImage)
        m_image.push_back(b);
    m_lastByteAt = atMicros;
}

BootLoader::Outcome BootLoader::tick(std::int64_t nowMicros, std::size_t *size)
{
    if (m_state != State::Receiving || m_total == 0)
        return Outcome::None;
    if (nowMicros - m_lastByteAt < std::int64_t(QuietMs) * 1000)
        return Outcome::None;
    // A single byte and then silence is only the lead-in: no image came.
    const std::size_t got = (m_total == 1 && !m_leadInChecked) ? 0 : m_total;
    if (size)
        *size = got;
    m_state = State::Off;
    Outcome outcome = Outcome::Refused;
    if (got != 0 && got <= MaxImage) {
        ++m_accepted;
        m_lastImage = m_image;
        outcome = Outcome::Accepted;
    }
    m_image.clear();
    m_total = 0;
    return outcome;
}

void BootLoader::reset()
{
    m_state = State::Off;
    m_image.clear();
    m_total = 0;
}

} // namespace kv512::sim
