#pragma once

#include "../link/RecordingHost.h"
#include "common/Clock.h"
#include "link/FakeD2xx.h"
#include "link/SteppedTimers.h"
#include "device/DeviceSession.h"
#include "link/UsbLink.h"
#include "protocol/FrameCodec.h"

#include <QtTest>

#include <cstdint>
#include <vector>

namespace kv512::test {

using Bytes = std::vector<std::uint8_t>;

// A clock that reads the stepped timers' time; it never sleeps.
class TimersClock : public Clock
{
public:
    explicit TimersClock(const SteppedTimers &timers) : m_timers(timers) {}
    qint64 elapsedMs() const override { return m_timers.now(); }
    QDateTime now() const override { return {}; }
    void sleepMs(int) override {}

private:
    const SteppedTimers &m_timers;
};

// A link on the fake driver and a stepped clock: what the station sends is
// read back frame by frame, what the indexer answers is fed in.
struct LinkRig
{
    d2xx::FakeD2xx driver;
    SteppedTimers timers;
    RecordingHost host;
    UsbLink link{host.shell, driver, timers.factory()};
    DeviceSession device{link, host.shell};

    void connect()
    {
        link.ConnectButtonClick();
        QVERIFY(link.connected());
        host.clear();
        driver.clearWrites();
    }
    // The indexer answers; the next poll reads it.
    void receive(std::uint8_t code, const Bytes &payload, std::uint8_t running = 0)
    {
        driver.feed(frame::encode(code, running, payload));
        timers.advance(1);
    }
    // Frames the station wrote, each as (code, payload).
    std::vector<std::pair<std::uint8_t, Bytes>> sent() const
    {
        std::vector<std::pair<std::uint8_t, Bytes>> frames;
        for (const Bytes &w : driver.writes()) {
            if (w.size() < 9)
                continue;
            const std::size_t length = std::size_t(w[3] * 256 + w[4]);
            frames.emplace_back(w[5], Bytes(w.begin() + 7, w.begin() + 7 + std::ptrdiff_t(length - 2)));
        }
        return frames;
    }
    int sentCount(std::uint8_t code) const
    {
        int n = 0;
        for (const auto &f : sent())
            n += f.first == code;
        return n;
    }
};

} // namespace kv512::test
