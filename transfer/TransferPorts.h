#pragma once

#include "device/DevicePorts.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>

namespace kv512 {

class Clock;
class ProgramBuffer;

// The tenths-of-a-second counter of program write, read and firmware update.
class TenthsTimer
{
public:
    virtual ~TenthsTimer() = default;
    // Counter := 0 and counting starts.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual quint32 elapsedTenths() const = 0;
};

// Counts tenths from the clock instead of from timer ticks, so a busy event
// loop cannot make the reported time short.
class ClockTenthsTimer : public TenthsTimer
{
public:
    explicit ClockTenthsTimer(const Clock &clock) : m_clock(clock) {}
    void start() override;
    void stop() override;
    quint32 elapsedTenths() const override;
    bool running() const { return m_running; }

private:
    const Clock &m_clock;
    qint64 m_startMs = 0;
    quint32 m_frozen = 0;
    bool m_running = false;
};

// What the transfer needs from the main window besides the shell model: the
// program and its views.
class TransferHost
{
public:
    virtual ~TransferHost() = default;
    virtual ProgramBuffer &programBuffer() = 0;
    // New with its save-current-program question. True when the program in
    // memory has been emptied (count 0, both input-jump settings zero).
    virtual bool askSaveAndClear() = 0;
    // Bring input_1_ex/line/state and input_2_* into line with the settings.
    virtual void reloadInputJumpControls() = 0;
    // Redraw the listing, the counter and ProgramBar.
    virtual void printProgram() = 0;
};

} // namespace kv512
