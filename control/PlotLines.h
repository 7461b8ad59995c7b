#pragma once

#include "control/MotionSamples.h"

#include <QList>
#include <QPointF>

#include <array>
#include <cstdint>
#include <deque>

namespace kv512 {

// What a motion plot draws from the history: for each of the six traces
// (the three positions, then the three speeds) the unbroken stretches of
// line inside the chosen window, in seconds from the history's time zero.
//
// A plot's series follow it point by point: a new sample changes only the
// tail of the newest stretch, and what leaves the window goes from the
// front, so an update costs the same however long the history is.
//
// Once the window holds more samples than the plot has columns, each column
// is drawn as its lowest and highest sample (in time order): a spike stays
// visible while a line keeps at most two points a column. The time axis
// then moves in steps of a fiftieth of the window, at least 5 s (whole
// columns), and shows only complete columns up to the last step - one the history has
// partly let go is left out too - so between two steps the long lines do
// not change at all: the 10 min window moves every 12 s, the 60 s one
// every 5 s (moving the axis strokes every line anew). The axis reaches one
// step ahead, and the columns since the last step are drawn as the newest
// stretch's tail: a short line of its own, from the stretch's last drawn
// point on, so the plot keeps up with the motors while its long lines stay
// as they are. The tail takes in whole columns, about two seconds' worth
// at a time (at least one).
// A value axis over [low, high] with 2 % room each way (5 %, at least 1,
// for one value alone): marks on round values - multiples of a step of 1,
// 2, 2.5 or 5 times a power of ten, about four of them - written with as
// many decimals as the step needs.
struct AxisScale
{
    double min = 0, max = 0, step = 0;
    int decimals = 0;
    bool operator==(const AxisScale &) const = default;
    // The marked values, lowest first.
    QList<double> marks() const;
};
AxisScale roundScale(double low, double high);

class PlotLines
{
public:
    static constexpr int Traces = 2 * MotorState::Motors;
    static constexpr int PositionTrace = 0;
    static constexpr int SpeedTrace = MotorState::Motors;
    // No tail change since the changes were last taken.
    static constexpr qsizetype Unchanged = -1;

    struct Stretch
    {
        // Grows by one for each new stretch: a series keeps following the
        // stretch with its id.
        std::uint64_t id = 0;
        std::array<QList<QPointF>, Traces> points;
        // Since the changes were last taken: points dropped from the front,
        // and the first point (counted after the drop) that changed or is new.
        std::array<qsizetype, Traces> droppedFront{};
        std::array<qsizetype, Traces> changedFrom{};

    private:
        friend class PlotLines;
        // A trace in one column: its lowest and highest sample (the
        // earliest of equals), one point when they are the same sample.
        struct Extremes
        {
            QPointF low, high;
            std::uint64_t lowSample = 0, highSample = 0;
            int points() const { return lowSample == highSample ? 1 : 2; }
        };
        struct Bucket
        {
            qint64 key = 0; // pixel column, or the sample's number when not thinned
            std::array<Extremes, Traces> traces;
        };
        std::deque<Bucket> buckets;
        // The first `drawn` buckets are among the points; the others are
        // columns still filling or waiting for the next step.
        std::size_t drawn = 0;
    };

    // `lengthMs` of history up to the newest sample, drawn `columns` pixels wide.
    void setWindow(qint64 lengthMs, int columns);
    qint64 windowLengthMs() const { return m_lengthMs; }
    int columns() const { return m_columns; }

    // Everything again from the samples.
    void rebuild(const MotionSamples &samples);
    enum class Change { None, Points, Rebuilt };
    // Takes in what was appended since the last rebuild or update; falls
    // back to a rebuild when the samples were cleared, more arrived than the
    // history keeps, or the thinning has to be switched on or off.
    Change update(const MotionSamples &samples);

    const std::deque<Stretch> &stretches() const { return m_stretches; }
    // Thinned: the columns of the newest stretch since the last step, joined
    // to its last drawn point; empty otherwise. (Columns of an older stretch
    // since the last step, before a break within the step, wait for the step.)
    const QList<QPointF> &tail(int trace) const { return m_tails[std::size_t(trace)]; }
    // Forgets the changes recorded in the stretches (a plot has drawn them).
    void takeChanges();

    bool thinned() const { return m_thinned; }
    // The time axis: the window ending at the newest sample - a step past
    // the last step when thinned - or at its own length while the history
    // is shorter, in seconds.
    double timeFrom() const { return m_timeTo - double(m_lengthMs) / 1000.0; }
    double timeTo() const { return m_timeTo; }
    // Lowest and highest value drawn of traces [first, first + count);
    // false when nothing is drawn.
    bool valueRange(int first, int count, double &low, double &high) const;

private:
    qint64 keyOf(const MotionSamples &samples, std::size_t index) const;
    // The first key still shown, given the newest and the oldest sample.
    // Both it and the draw limit only grow while samples are appended.
    qint64 firstShownKey(const MotionSamples &samples) const;
    void add(const MotionSamples &samples, std::size_t index);
    // The first key not drawn yet, and drawing the buckets before it.
    qint64 drawLimit(const MotionSamples &samples) const;
    bool drawBefore(qint64 key);
    bool dropBefore(qint64 key);
    void setTimeAxis(const MotionSamples &samples);
    bool wantsThinning(const MotionSamples &samples) const;
    // The tails from the columns not drawn yet, up to `limit`; true when
    // they changed.
    bool makeTails(qint64 limit);
    // The first key the tails leave out.
    qint64 tailLimit(const MotionSamples &samples) const;

    qint64 m_lengthMs = windowMs(PlotWindow::Seconds60);
    int m_columns = 0;
    int m_step = 1; // columns the time axis moves at a time (thinned)
    int m_tailStep = 1; // columns the tail grows by at a time
    bool m_thinned = false;
    std::deque<Stretch> m_stretches;
    std::array<QList<QPointF>, Traces> m_tails;
    std::uint64_t m_nextId = 0;
    // The history's count of appended samples already taken in.
    std::uint64_t m_taken = 0;
    std::uint64_t m_clears = 0;
    qint64 m_originMs = 0;
    double m_timeTo = 0;
};

} // namespace kv512
