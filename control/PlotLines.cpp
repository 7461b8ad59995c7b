/*
 * Turns the motion history into the point lists a plot draws, and keeps them current at a cost
 * that does not grow with the history. The add method puts each new sample into a bucket, keyed by
 * its serial number or, when thinned, by its pixel column. drawBefore then turns buckets into
 * stretch points, dropBefore removes those before the first shown key, makeTails builds the
 * thinned tail and setTimeAxis places the axis. Keys depend on the window given to setWindow, so
 * buckets built under another window need a rebuild.
 */
#include "control/PlotLines.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv512 {

namespace {

// A thinned plot's time axis moves a fiftieth of its window at a time, but
// not more often than every five seconds: each move strokes every line
// anew. Its tail, a short line, grows about every two seconds: each growth
// paints the plot again.
constexpr qint64 StepMs = 5000;
constexpr qint64 TailMs = 2000;

// Rounds towards minus infinity (times before the history's time zero).
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    // For example, floorDiv(-3, 2) starts with q = -1 and remainder -1 of opposite sign, so it
    // gives -2, where plain division gives -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void appendPoints(QList<QPointF> &points, const QPointF &low, const QPointF &high, std::uint64_t lowSample,
                  std::uint64_t highSample)
{
    // One point when the lowest and highest are the same sample; otherwise both, the earlier
    // sample first, so the line runs forward in time.
    if (lowSample == highSample)
        points.append(low);
    else if (lowSample < highSample)
        points.append({low, high});
    else
        points.append({high, low});
}

} // namespace

AxisScale roundScale(double low, double high)
{
    if (!(low <= high)) // nothing drawn
        low = -1, high = 1;
    // For example, 0..100 gets room 2, a lone 500 gets 25 and a lone 0 gets 1.
    const double room = low == high ? std::max(1.0, std::abs(high) * 0.05) : (high - low) * 0.02;
    AxisScale scale;
    scale.min = low - room;
    scale.max = high + room;
    const double raw = (scale.max - scale.min) / 4.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    int extra = 0;
    scale.step = 10 * power;
    // raw lies in [power, 10 x power), so the first factor reaching it wins, and 10 x power is
    // kept if none does. For example, 0..100 gives the scale -2..102, raw 26 and power 10: 10, 20
    // and 25 fall short, so the step is 50 and the marks are 0, 50 and 100. The 1e-9 lets an exact
    // match count despite rounding.
    for (const double f : {1.0, 2.0, 2.5, 5.0})
        if (f * power >= raw * (1 - 1e-9)) {
            scale.step = f * power;
            extra = f == 2.5 ? 1 : 0;
            break;
        }
    // The 1e-9 keeps log10 of an exact power of ten from flooring one too low. A step of 50 gives
    // 0 decimals; a step of 0.25 gives 1 + 1 = 2.
    scale.decimals = std::max(0, -int(std::floor(std::log10(scale.step) + 1e-9)) + extra);
    return scale;
}

QList<double> AxisScale::marks() const
{
    QList<double> out;
    // A default scale has step 0, and the loop below would then never end.
    if (!(step > 0))
        return out;
    for (double k = std::ceil(min / step); k * step <= max; ++k)
        out.append(k * step + 0.0); // never "-0"
    return out;
}

void PlotLines::setWindow(qint64 lengthMs, int columns)
{
    m_lengthMs = std::max<qint64>(lengthMs, 1);
    m_columns = std::max(columns, 0);
    const auto columnsFor = [this](qint64 ms) {
        return int(std::max<qint64>(1, (qint64(m_columns) * ms + m_lengthMs - 1) / m_lengthMs));
    };
    // columnsFor gives the columns covering `ms`, rounded up and at least one. With 600 columns
    // over 60 s, 5 s is 50 columns, so the step is 50 and the tail grows by 20. Over 10 min the
    // step is 12 columns (12 s) and the tail grows by 2.
    m_step = std::max(m_columns / 50, columnsFor(StepMs));
    m_tailStep = columnsFor(TailMs);
}

qint64 PlotLines::keyOf(const MotionSamples &samples, std::size_t index) const
{
    if (!m_thinned)
        return qint64(samples.appended() - samples.size() + index);
    // Thinned, the key is the pixel column counted from time zero: 12 345 ms with 600 columns over
    // 60 000 ms is column 123.
    return floorDiv((samples.at(index).timeMs - m_originMs) * m_columns, m_lengthMs);
}

qint64 PlotLines::drawLimit(const MotionSamples &samples) const
{
    if (samples.empty())
        return 0;
    const qint64 newest = keyOf(samples, samples.size() - 1);
    // Thinned, only columns before the last whole step are drawn: newest column 123 with step 50
    // draws columns up to 99.
    return m_thinned ? floorDiv(newest, m_step) * m_step : newest + 1;
}

qint64 PlotLines::firstShownKey(const MotionSamples &samples) const
{
    if (samples.empty())
        return 0;
    if (!m_thinned)
        return qint64(samples.appended() - samples.size() + samples.firstWithin(m_lengthMs));
    // The window ends a step past the last step and is `columns` wide. A
    // column whose older samples the history let go is left out, and with it
    // the rest of its step, so the front too moves only a step at a time.
    qint64 key = drawLimit(samples) + m_step - m_columns;
    // Only once the ring has overwritten samples. For example, oldest column 30 with 600 columns
    // and step 50 gives kept = 631, which rounds up to 650, so the window starts at column 50.
    if (samples.appended() > samples.size()) {
        const qint64 kept = keyOf(samples, 0) + 1 + m_columns;
        key = std::max(key, -floorDiv(-kept, m_step) * m_step - m_columns);
    }
    return key;
}

bool PlotLines::wantsThinning(const MotionSamples &samples) const
{
    if (m_columns <= 0 || samples.empty())
        return false;
    return samples.size() - samples.firstWithin(m_lengthMs) > std::size_t(m_columns);
}

void PlotLines::rebuild(const MotionSamples &samples)
{
    m_stretches.clear();
    m_originMs = samples.originMs();
    m_taken = samples.appended();
    m_clears = samples.clears();
    m_thinned = wantsThinning(samples);
    const qint64 first = firstShownKey(samples);
    // A thinned window may start a little before the last `lengthMs`.
    for (std::size_t i = m_thinned ? 0 : samples.firstWithin(m_lengthMs); i < samples.size(); ++i)
        if (keyOf(samples, i) >= first)
            add(samples, i);
    drawBefore(drawLimit(samples));
    for (Stretch &s : m_stretches) {
        // After a rebuild nothing counts as dropped and every point counts as changed from 0, so a
        // plot redraws each stretch whole.
        s.droppedFront.fill(0);
        s.changedFrom.fill(0);
    }
    makeTails(tailLimit(samples));
    setTimeAxis(samples);
}

PlotLines::Change PlotLines::update(const MotionSamples &samples)
{
    // None of these can be patched in place: a clear, a count that went backwards, more new
    // samples than the ring keeps (some were never seen), or a switch of thinning.
    if (samples.clears() != m_clears || samples.appended() < m_taken
        || samples.appended() - m_taken > samples.size() || wantsThinning(samples) != m_thinned) {
        rebuild(samples);
        return Change::Rebuilt;
    }
    // The new samples are the last appended() - m_taken kept. With 6000 kept and 3 new, they are
    // indices 5997 to 5999.
    for (std::size_t i = samples.size() - std::size_t(samples.appended() - m_taken); i < samples.size(); ++i)
        add(samples, i);
    m_taken = samples.appended();
    // The tails come after drawing because they start at the newest stretch's last drawn point and
    // take only the buckets past `drawn`.
    bool changed = drawBefore(drawLimit(samples));
    changed |= dropBefore(firstShownKey(samples));
    changed |= makeTails(tailLimit(samples));
    const double to = m_timeTo;
    setTimeAxis(samples);
    return changed || to != m_timeTo ? Change::Points : Change::None;
}

void PlotLines::add(const MotionSamples &samples, std::size_t index)
{
    const MotionSample &s = samples.at(index);
    const qint64 key = keyOf(samples, index);
    const std::uint64_t serial = samples.appended() - samples.size() + index;
    const double t = samples.seconds(s);
    const auto value = [&s](int trace) {
        return trace < SpeedTrace ? double(s.position[std::size_t(trace)])
                                  : double(s.speed[std::size_t(trace - SpeedTrace)]);
    };

    // A gap, or the first sample, opens a stretch. Its changedFrom stays Unchanged until
    // drawBefore gives it points.
    if (m_stretches.empty() || s.gapBefore) {
        Stretch fresh;
        fresh.id = m_nextId++;
        fresh.droppedFront.fill(0);
        fresh.changedFrom.fill(Unchanged);
        m_stretches.push_back(std::move(fresh));
    }
    Stretch &stretch = m_stretches.back();
    // Only the last, undrawn bucket with the same key takes the sample. Unthinned keys are unique,
    // so there every sample gets a bucket of its own.
    if (stretch.buckets.size() > stretch.drawn && stretch.buckets.back().key == key) {
        // A column still filling: its lowest or highest sample may change.
        Stretch::Bucket &bucket = stretch.buckets.back();
        for (int trace = 0; trace < Traces; ++trace) {
            Stretch::Extremes &e = bucket.traces[std::size_t(trace)];
            const double v = value(trace);
            if (v < e.low.y())
                e.low = QPointF(t, v), e.lowSample = serial;
            else if (v > e.high.y())
                e.high = QPointF(t, v), e.highSample = serial;
        }
        return;
    }
    Stretch::Bucket bucket;
    bucket.key = key;
    for (int trace = 0; trace < Traces; ++trace) {
        const QPointF p(t, value(trace));
        bucket.traces[std::size_t(trace)] = {p, p, serial, serial};
    }
    stretch.buckets.push_back(bucket);
}

bool PlotLines::drawBefore(qint64 key)
{
    // What is not drawn yet is the tail of the newest stretches.
    std::size_t from = m_stretches.size();
    while (from > 0 && m_stretches[from - 1].drawn < m_stretches[from - 1].buckets.size())
        --from;
    bool changed = false;
    for (std::size_t k = from; k < m_stretches.size(); ++k) {
        Stretch &stretch = m_stretches[k];
        for (; stretch.drawn < stretch.buckets.size() && stretch.buckets[stretch.drawn].key < key; ++stretch.drawn) {
            const Stretch::Bucket &bucket = stretch.buckets[stretch.drawn];
            for (int trace = 0; trace < Traces; ++trace) {
                const Stretch::Extremes &e = bucket.traces[std::size_t(trace)];
                auto &points = stretch.points[std::size_t(trace)];
                qsizetype &changedFrom = stretch.changedFrom[std::size_t(trace)];
                // The first draw since the changes were taken marks where the new points start.
                if (changedFrom == Unchanged)
                    changedFrom = points.size();
                appendPoints(points, e.low, e.high, e.lowSample, e.highSample);
            }
            changed = true;
        }
    }
    return changed;
}

bool PlotLines::dropBefore(qint64 key)
{
    bool changed = false;
    // Only the front stretches lose buckets. A stretch left empty is removed whole, and the loop
    // stops at the first stretch that keeps any bucket.
    while (!m_stretches.empty()) {
        Stretch &stretch = m_stretches.front();
        std::array<qsizetype, Traces> dropped{};
        while (!stretch.buckets.empty() && stretch.buckets.front().key < key) {
            if (stretch.drawn > 0) {
                for (int trace = 0; trace < Traces; ++trace)
                    dropped[std::size_t(trace)] += stretch.buckets.front().traces[std::size_t(trace)].points();
                --stretch.drawn;
                changed = true;
            }
            stretch.buckets.pop_front();
        }
        if (stretch.buckets.empty()) {
            m_stretches.pop_front();
            continue;
        }
        for (int trace = 0; trace < Traces; ++trace) {
            const qsizetype n = dropped[std::size_t(trace)];
            if (n == 0)
                continue;
            stretch.points[std::size_t(trace)].remove(0, n);
            stretch.droppedFront[std::size_t(trace)] += n;
            qsizetype &from = stretch.changedFrom[std::size_t(trace)];
            // changedFrom counts after the drop: 10 with 4 dropped becomes 6, and it never goes
            // below 0.
            if (from != Unchanged)
                from = std::max<qsizetype>(0, from - n);
        }
        break;
    }
    return changed;
}

// For example, newest column 123 with tail step 20 gives 120, so the tail takes the columns below
// 120.
qint64 PlotLines::tailLimit(const MotionSamples &samples) const
{
    if (samples.empty())
        return 0;
    // Whole columns only: the newest sample's own column is still filling.
    return floorDiv(keyOf(samples, samples.size() - 1), m_tailStep) * m_tailStep;
}

bool PlotLines::makeTails(qint64 limit)
{
    std::array<QList<QPointF>, Traces> tails;
    // Only when thinned. The tail starts with the last drawn point so that it joins the long line.
    if (m_thinned && !m_stretches.empty()) {
        const Stretch &stretch = m_stretches.back();
        std::size_t end = stretch.drawn;
        while (end < stretch.buckets.size() && stretch.buckets[end].key < limit)
            ++end;
        if (end > stretch.drawn) {
            for (int trace = 0; trace < Traces; ++trace) {
                QList<QPointF> &tail = tails[std::size_t(trace)];
                const QList<QPointF> &points = stretch.points[std::size_t(trace)];
                if (!points.isEmpty())
                    tail.append(points.back());
                for (std::size_t b = stretch.drawn; b < end; ++b) {
                    const Stretch::Extremes &e = stretch.buckets[b].traces[std::size_t(trace)];
                    appendPoints(tail, e.low, e.high, e.lowSample, e.highSample);
                }
            }
        }
    }
    if (tails == m_tails)
        return false;
    m_tails = std::move(tails);
    return true;
}

void PlotLines::takeChanges()
{
    for (Stretch &s : m_stretches) {
        s.droppedFront.fill(0);
        s.changedFrom.fill(Unchanged);
    }
}

void PlotLines::setTimeAxis(const MotionSamples &samples)
{
    const double length = double(m_lengthMs) / 1000.0;
    // The axis end is never less than the window length, so the axis starts at 0 or later.
    // Thinned, draw limit 100 plus step 50 with 600 columns over 60 s is 15 s, so the end stays at
    // 60 s.
    if (samples.empty())
        m_timeTo = length;
    else if (m_thinned) // a step past the last step
        m_timeTo = std::max(length, double((drawLimit(samples) + m_step) * m_lengthMs) / double(m_columns) / 1000.0);
    else
        m_timeTo = std::max(length, samples.seconds(samples.newest()));
}

bool PlotLines::valueRange(int first, int count, double &low, double &high) const
{
    // Both start inverted, so with no points low stays above high and false is returned.
    low = std::numeric_limits<double>::max();
    high = std::numeric_limits<double>::lowest();
    const auto take = [&low, &high](const QList<QPointF> &points) {
        for (const QPointF &p : points) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    };
    for (const Stretch &s : m_stretches)
        for (int trace = first; trace < first + count; ++trace)
            take(s.points[std::size_t(trace)]);
    for (int trace = first; trace < first + count; ++trace)
        take(m_tails[std::size_t(trace)]);
    return low <= high;
}

} // namespace kv512
