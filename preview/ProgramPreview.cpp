/*
 * Compiles the listing's program and, when the compiler allows it, runs it through
 * motion::estimate with each motor's step division and steps per revolution. It keeps either a
 * one-line refusal or the estimate's result. run must come first: summary, lengthMs, lineAt and
 * fill all read the state it leaves, and a later run replaces that state whole. The estimate gives
 * times in microseconds, which become seconds for the text and milliseconds for the slider and the
 * recorder.
 */
#include "preview/ProgramPreview.h"

#include "control/MotionSamples.h"
#include "program/ProgramBuffer.h"
#include "transfer/Compiler.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kv512 {

namespace {

// Microseconds as seconds with three decimals, in the default locale's decimal sign and with no
// grouping: 1234567 gives 1.235 (or 1,235).
QString seconds(std::int64_t micros)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(double(micros) / 1e6, 'f', 3);
}

} // namespace

bool ProgramPreview::run(const ProgramBuffer &program, const MotorConfigs &motors, const QDateTime &now)
{
    // Cleared first, so a refused run leaves no result of an earlier run behind and summary falls
    // back to the refusal.
    m_refusal.clear();
    m_result = {};
    m_ran = false;
    const CompileReport report = compileProgram(program, InputJumpControls::fromProgram(program), now);
    if (!report.writeAllowed()) {
        QString first;
        // Only the first red line is quoted; trimmed drops the trailing space when the report has
        // no red line.
        for (const LogLine &line : report.lines)
            if (line.colour == LogColour::Red) {
                first = line.text;
                break;
            }
        m_refusal = QStringLiteral("Podgląd niemożliwy: program nie przechodzi kompilacji (błędy: %1). %2")
                        .arg(report.errors)
                        .arg(first)
                        .trimmed();
        return false;
    }
    motion::EstimateOptions options;
    // Each configured motor passes its step division and steps per revolution to the estimate's
    // options at the same index.
    for (std::size_t i = 0; i < motors.size(); ++i) {
        options.motors[i].division = motors[i].stepDivision;
        options.motors[i].stepsPerRev = motors[i].stepsPerRevolution;
    }
    options.sampleEveryMs = SampleEveryMs;
    m_result = motion::estimate(motion::storedProgramOf(program), options);
    m_ran = true;
    return true;
}

QString ProgramPreview::summary() const
{
    // Before any run, the refusal is empty, so the summary is empty too.
    if (!m_ran)
        return m_refusal;
    const auto &r = m_result;
    using Ending = motion::EstimateResult::Ending;
    switch (r.ending) {
    case Ending::Ended:
        return QStringLiteral("Czas programu: %1 s (koniec w linii %2)").arg(seconds(r.endMicros)).arg(r.endLine);
    case Ending::Cycle:
        return QStringLiteral("Czas cyklu: %1 s (cykl od linii %2, pierwszy od %3 s); program nie ma końca")
            .arg(seconds(r.cycleMicros))
            .arg(r.cycleLine)
            .arg(seconds(r.cycleFromMicros));
    case Ending::EndlessWait:
        return QStringLiteral("Program czeka bez końca w linii %1 na wejście %2 = %3 (w podglądzie wejścia są wyłączone)")
            .arg(r.endLine)
            .arg(r.waitInput)
            .arg(r.waitLevel ? 1 : 0);
    case Ending::Cap:
        // Whole seconds by integer division: 2500000 µs shows as 2.
        return QStringLiteral("Program nie skończył się po %1 s symulacji (linia %2)")
            .arg(r.endMicros / 1000000)
            .arg(r.endLine);
    }
    return QString();
}

qint64 ProgramPreview::lengthMs() const
{
    // The last sample's time, truncated to whole ms.
    return m_result.samples.empty() ? 0 : m_result.samples.back().atMicros / 1000;
}

int ProgramPreview::lineAt(qint64 ms) const
{
    const auto &s = m_result.samples;
    if (s.empty())
        return 0;
    const std::int64_t at = ms * 1000;
    // The last sample at or before the moment.
    auto it = std::upper_bound(s.begin(), s.end(), at,
                               [](std::int64_t t, const motion::EstimateResult::Sample &x) { return t < x.atMicros; });
    // upper_bound finds the first sample after the moment, and one step back is the last sample at
    // or before it. A moment before the first sample keeps the first sample's line.
    if (it != s.begin())
        --it;
    return it->line;
}

void ProgramPreview::fill(MotionRecorder &recorder) const
{
    for (const auto &s : m_result.samples) {
        MotorState state;
        for (std::size_t i = 0; i < state.position.size(); ++i) {
            // Positions round to the nearest whole step, with halves going away from zero (2.5
            // gives 3). Speeds narrow to float, and times truncate to ms.
            state.position[i] = std::int32_t(std::llround(s.position[i]));
            state.speed[i] = float(s.speed[i]);
        }
        recorder.record(state, s.atMicros / 1000);
    }
}

} // namespace kv512
