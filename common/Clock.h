#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace kv512 {

// Time and blocking waits, replaced by a stepped clock in tests.
class Clock
{
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual qint64 elapsedMs() const = 0;
    // Wall-clock time for the log lines.
    virtual QDateTime now() const = 0;
    // Blocks the calling thread (the one-second waits of the firmware update).
    virtual void sleepMs(int ms) = 0;
};

} // namespace kv512
