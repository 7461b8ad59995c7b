/*
 * Backs Clock with QElapsedTimer for elapsed time, the system clock for the wall time, and thread
 * sleeps for waits.
 */
#pragma once

#include "common/Clock.h"

#include <QElapsedTimer>
#include <QThread>

namespace kv512 {

// The real clock of the station.
class SystemClock : public Clock
{
public:
    // Elapsed milliseconds count from when this object was built.
    SystemClock() { m_timer.start(); }
    qint64 elapsedMs() const override { return m_timer.elapsed(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleepMs(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }

private:
    QElapsedTimer m_timer;
};

} // namespace kv512
