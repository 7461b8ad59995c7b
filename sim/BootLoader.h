#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv512::sim {

// The indexer's firmware boot loader. Code 21 asks for it; it then waits
// for the station's second code 21, answers 23 and takes every following
// byte, unframed, as the image until the line has been quiet for QuietMs.
class BootLoader
{
public:
    enum class State { Off, AwaitRepeat, Receiving };
    enum class Outcome { None, Accepted, Refused };

    static constexpr int QuietMs = 1500;
    // A lone first byte followed by this much silence is the lead-in byte
    // the station writes before the image; it is not part of the image.
    static constexpr int LeadInGapMs = 500;
    static constexpr std::size_t MaxImage = 32768;

    State state() const { return m_state; }
    // Code 21 accepted: wait for the repeat.
    void requestUpdate() { m_state = State::AwaitRepeat; }
    // The repeat came: from now on bytes are the image.
    void beginImage();
    void takeByte(std::uint8_t b, std::int64_t atMicros);
    // At each tick: the verdict once the line has been quiet long enough.
    // `size` receives the image size of a verdict.
    Outcome tick(std::int64_t nowMicros, std::size_t *size = nullptr);
    // True while an image is coming in.
    bool busy() const { return m_state == State::Receiving && m_total > 0; }
    // Power cycle: back to Off, a partial image forgotten.
    void reset();

    int imagesAccepted() const { return m_accepted; }
    const std::vector<std::uint8_t> &lastImage() const { return m_lastImage; }

private:
    State m_state = State::Off;
    std::vector<std::uint8_t> m_image;
    std::size_t m_total = 0;
    std::int64_t m_lastByteAt = 0;
    bool m_leadInChecked = false;
    int m_accepted = 0;
    std::vector<std::uint8_t> m_lastImage;
};

} // namespace kv512::sim
