#pragma once

#include "motion/Estimate.h"
#include "program/MotorConfig.h"

#include <QDateTime>
#include <QString>

namespace kv512 {

class MotionRecorder;
class ProgramBuffer;

// "Podgląd programu": the program of the listing run on the indexer's own
// interpreter and motor model with the motors' current data, on a
// simulated clock, without the device. A program the compiler rejects is
// not run; the refusal says why in one line.
class ProgramPreview
{
public:
    // A sample of the motors every this many ms of the program's time.
    static constexpr int SampleEveryMs = 10;

    // False when the compiler rejects the program (see refusal()).
    bool run(const ProgramBuffer &program, const MotorConfigs &motors,
             const QDateTime &now = QDateTime::currentDateTime());

    bool refused() const { return !m_refusal.isEmpty(); }
    QString refusal() const { return m_refusal; }
    // One line on the run: the program's time, or its cycle, or why it has
    // no end.
    QString summary() const;
    const motion::EstimateResult &result() const { return m_result; }

    // The stretch of program time the preview shows, in ms.
    qint64 lengthMs() const;
    // The 1-based line the program stands at `ms` into its run; 0 when it
    // has ended by then (or nothing was run).
    int lineAt(qint64 ms) const;
    // The samples as the motion plot draws them (positions in steps,
    // speeds in revolutions a second), time 0 at the start.
    void fill(MotionRecorder &recorder) const;
    std::size_t sampleCount() const { return m_result.samples.size(); }

private:
    QString m_refusal;
    motion::EstimateResult m_result;
    bool m_ran = false;
};

} // namespace kv512
