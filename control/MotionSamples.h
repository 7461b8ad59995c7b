#pragma once

#include "control/DeviceStatus.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv512 {

class MotorMonitor;

// One decoded motor state on the station's clock.
struct MotionSample
{
    qint64 timeMs = 0;
    std::array<std::int32_t, MotorState::Motors> position{};
    std::array<float, MotorState::Motors> speed{};
    // Nothing was heard between the previous sample and this one (view
    // stopped, link lost, reply lost): a plot must not join the two.
    bool gapBefore = false;
};

// How much of the history a plot shows.
enum class PlotWindow : int { Seconds10 = 10'000, Seconds60 = 60'000, Minutes10 = 600'000 };
inline qint64 windowMs(PlotWindow w) { return qint64(w); }

// The motors' recent history: a ring of samples, the oldest overwritten
// once it is full. Ten minutes at the view's ten replies a second fit.
class MotionSamples
{
public:
    static constexpr std::size_t DefaultCapacity = 6000;

    explicit MotionSamples(std::size_t capacity = DefaultCapacity);

    void append(const MotorState &state, qint64 timeMs);
    // The next sample starts a new stretch of line.
    void markGap();
    void clear();

    std::size_t size() const { return m_count; }
    std::size_t capacity() const { return m_capacity; }
    bool empty() const { return m_count == 0; }
    // Oldest first.
    const MotionSample &at(std::size_t i) const { return m_ring[(m_head + i) % m_ring.size()]; }
    const MotionSample &newest() const { return at(m_count - 1); }
    // Samples appended since the last clear, including those overwritten:
    // sample `i` is the (appended() - size() + i)-th. A plot that drew up to
    // some count takes in only what came after it.
    std::uint64_t appended() const { return m_appended; }
    // Grows with every clear: counts from before it mean nothing after it.
    std::uint64_t clears() const { return m_clears; }

    // The first sample inside the last `lengthMs` before the newest sample.
    std::size_t firstWithin(qint64 lengthMs) const;
    // The sample nearest to `timeMs` among [from, size()).
    std::size_t nearest(qint64 timeMs, std::size_t from = 0) const;

    // Time zero of the history (seconds in a plot and in CSV count from it):
    // the first sample ever appended since the last clear.
    qint64 originMs() const { return m_originMs; }
    double seconds(const MotionSample &s) const { return double(s.timeMs - m_originMs) / 1000.0; }

    // The samples as comma-separated text with a dot for the decimal point,
    // whatever the locale: time in seconds, the three positions in steps,
    // the three speeds in revolutions per second.
    QString toCsv() const;

private:
    std::size_t m_capacity;
    std::vector<MotionSample> m_ring; // m_count samples until full, m_head 0 till then
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::uint64_t m_appended = 0;
    std::uint64_t m_clears = 0;
    bool m_gapPending = false;
    bool m_hasOrigin = false;
    qint64 m_originMs = 0;
};

// Keeps the history of what the motor view polls; it asks the indexer for
// nothing itself. A stop of the view's polling or values gone stale break
// the line; the state tells a plot what to say.
class MotionRecorder : public QObject
{
    Q_OBJECT

public:
    enum class State { Waiting, Live, ViewClosed, LinkDown, NoReply };
    Q_ENUM(State)

    explicit MotionRecorder(std::size_t capacity = MotionSamples::DefaultCapacity, QObject *parent = nullptr);
    explicit MotionRecorder(MotorMonitor &monitor, std::size_t capacity = MotionSamples::DefaultCapacity,
                            QObject *parent = nullptr);

    // Follows the monitor's samples and the stops of its polling.
    void listenTo(MotorMonitor &monitor);
    // One decoded state, as the monitor hands it over.
    void record(const MotorState &state, qint64 timeMs);

    const MotionSamples &samples() const { return m_samples; }
    State state() const { return m_state; }
    static QString stateText(State state);

signals:
    void appended();
    void stateChanged(kv512::MotionRecorder::State state);

private:
    void setState(State state);

    MotionSamples m_samples;
    State m_state = State::Waiting;
};

} // namespace kv512
