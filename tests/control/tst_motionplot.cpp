// The motion plot: its history (a ring that wraps, breaks in the line where
// nothing was heard, the three window lengths), the CSV text, and the
// window drawn from what the motor view already polls - opening it changes
// nothing the station sends.

#include "TestMain.h"

#include "LinkRig.h"
#include "ScriptedDialogs.h"
#include "common/Clock.h"
#include "control/MotionSamples.h"
#include "control/PlotLines.h"
#include "control/StatusMonitors.h"
#include "control/Wykresruchu.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace kv512;
using test::Bytes;

namespace {

// Tests the motion history ring, its gap marks, window selection and CSV text, then the recorder
// and the plot window that draw what the motor view already polls. `ViewRig` joins a fake link, a
// timer-driven clock, a `MotorMonitor` and a `MotionRecorder`, so a poll round is a timer advance
// followed by a scripted reply. The plot tests compare chart series against a freshly rebuilt
// `PlotLines` and against the bytes the driver was asked to write. This helper mirrors motor 1
// into motor 2 with the opposite sign and leaves motor 3 at zero, so a motor 2 line is always
// motor 1's negated.
MotorState state(std::int32_t x1, float v1 = 0.0f)
{
    MotorState s;
    s.position = {x1, -x1, 0};
    s.speed = {v1, -v1, 0.0f};
    return s;
}

// A code 1 reply with motor 1 at `x1` (motor 2 and 3 at 0).
Bytes motorReply(std::int32_t x1)
{
    // The payload starts zero-filled, so motors 2 and 3 read as position 0; only the lead byte and
    // motor 1's three position bytes are set.
    Bytes p(payload::motorstate::Size, 0);
    p[0] = payload::Lead;
    // Masking keeps the low 24 bits of the two's-complement value, so -1 becomes 0xFFFFFF. The
    // bytes below are stored most significant first.
    const auto u = std::uint32_t(x1) & 0xFFFFFFu;
    p[payload::motorstate::Positions] = std::uint8_t(u >> 16);
    p[payload::motorstate::Positions + 1] = std::uint8_t(u >> 8);
    p[payload::motorstate::Positions + 2] = std::uint8_t(u);
    return p;
}

// The motor view's polling on the fake driver, answered by a scripted indexer.
struct ViewRig : test::LinkRig
{
    // The clock reads the rig's own timers, so `timers.advance` moves both the poll timer and
    // sample times.
    test::TimersClock clock{timers};
    MotorConfigs motors{};
    // The monitor asks this callback whether the motor view is on screen; a test sets it false to
    // mimic a hidden view.
    bool viewShown = true;
    // Members are built in declaration order, so the clock and configs exist before the monitor
    // takes them, and the monitor exists before the recorder listens to it.
    MotorMonitor monitor{device, motors, clock, [this] { return viewShown; }, timers.factory()};
    MotionRecorder recorder{monitor};

    ViewRig()
    {
        connect();
        // After connecting, every motor-state frame the link receives goes straight to the
        // monitor.
        link.setHandler(MsgMotorState, [this](const ReceivedFrame &f) { monitor.onFrame(f); });
    }
    // `n` poll rounds: the timer fires, the indexer answers at once.
    void pollRounds(int n, std::int32_t startAt = 0)
    {
        for (int i = 0; i < n; ++i) {
            // Each round is 100 ms of timer time followed by an immediate reply with motor 1 at
            // `startAt + 10 * i`; for example, `pollRounds(3)` yields positions 0, 10 and 20.
            timers.advance(100);
            receive(MsgMotorState, motorReply(startAt + 10 * i));
        }
    }
};

// The non-empty series of `motor` (1..3) in a plot: one per unbroken stretch.
int stretches(QChartView *view, int motor)
{
    int n = 0;
    // Series are matched by their "Silnik N" name. A motor can own several series, and only the
    // ones holding points count as stretches.
    for (QAbstractSeries *s : view->chart()->series())
        if (s->name() == QStringLiteral("Silnik %1").arg(motor) && static_cast<QLineSeries *>(s)->count() > 0)
            ++n;
    return n;
}

int points(QChartView *view, int motor)
{
    // Unlike `stretches`, this sums the points of every series of the motor, empty ones included.
    int n = 0;
    for (QAbstractSeries *s : view->chart()->series())
        if (s->name() == QStringLiteral("Silnik %1").arg(motor))
            n += int(static_cast<QLineSeries *>(s)->count());
    return n;
}

// A tail starts where its stretch's drawn line ends: order by start, then end.
void inTimeOrder(QList<QList<QPointF>> &lines)
{
    // Pairs compare lexicographically, so lines sort by their first x and ties sort by last x.
    // `front()` and `back()` need non-empty lists, which is why both callers skip empty ones.
    std::sort(lines.begin(), lines.end(), [](const auto &a, const auto &b) {
        return std::pair(a.front().x(), a.back().x()) < std::pair(b.front().x(), b.back().x());
    });
}

// The lines a plot shows for `motor` (1..3), in time order.
QList<QList<QPointF>> lines(QChartView *view, int motor)
{
    QList<QList<QPointF>> out;
    // The chart's non-empty series are collected without regard to which series draws which
    // stretch, so they can be compared with a model as a set of lines.
    for (QAbstractSeries *s : view->chart()->series())
        if (s->name() == QStringLiteral("Silnik %1").arg(motor) && static_cast<QLineSeries *>(s)->count() > 0)
            out.append(static_cast<QLineSeries *>(s)->points());
    inTimeOrder(out);
    return out;
}

// A model's lines of one trace, its tail included, in time order.
QList<QList<QPointF>> lines(const PlotLines &model, int trace)
{
    QList<QList<QPointF>> out;
    // The trace index picks one of a stretch's per-trace point lists; an empty list means no line
    // for that trace in that stretch.
    for (const PlotLines::Stretch &s : model.stretches())
        if (!s.points[std::size_t(trace)].isEmpty())
            out.append(s.points[std::size_t(trace)]);
    // The tail is kept apart from the stretches in the model, so it is added here as one more
    // line.
    if (!model.tail(trace).isEmpty())
        out.append(model.tail(trace));
    inTimeOrder(out);
    return out;
}

// Uneven motion with a spike now and then, different for each motor.
MotorState wobble(int i)
{
    MotorState s;
    for (int m = 0; m < MotorState::Motors; ++m) {
        // The base term stays within -50..50 for non-negative `i`. A 1000-step spike is added
        // whenever `i` is a multiple of 53+m, so all motors spike at `i` = 0 and at different
        // samples after that.
        s.position[std::size_t(m)] = (i * (37 + m)) % 101 - 50 + (i % (53 + m) == 0 ? 1000 : 0);
        // Each motor's speed is a sine with a slightly different period, so no two speed traces
        // match.
        s.speed[std::size_t(m)] = float(std::sin(i / (7.0 + m)));
    }
    return s;
}

} // namespace

class MotionPlotTest : public QObject
{
    Q_OBJECT

private slots:
    // A Polish default locale uses a decimal comma. This lets the CSV test prove that dots are
    // written anyway, and it makes the cursor label show "1,0 s".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }

    void ring_keepsTheNewestInOrder_data()
    {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appended");
        QTest::addColumn<int>("firstKept");
        QTest::newRow("not full") << 4 << 3 << 0;
        QTest::newRow("exactly full") << 4 << 4 << 0;
        // With four places, six appends keep samples 2..5; eleven appends keep 7..10.
        QTest::newRow("wrapped once") << 4 << 6 << 2;
        QTest::newRow("wrapped many times") << 4 << 11 << 7;
    }
    void ring_keepsTheNewestInOrder()
    {
        QFETCH(int, capacity);
        QFETCH(int, appended);
        QFETCH(int, firstKept);
        MotionSamples samples{std::size_t(capacity)};
        for (int i = 0; i < appended; ++i)
            samples.append(state(i), 100 * i);
        // The number kept is `appended - firstKept`, which is never more than the capacity.
        QCOMPARE(int(samples.size()), appended - firstKept);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // `at(0)` is the oldest sample kept, and later indexes follow in append order.
            QCOMPARE(samples.at(i).position[0], firstKept + int(i));
            QCOMPARE(samples.at(i).timeMs, qint64(100 * (firstKept + int(i))));
        }
        // Time zero stays the first sample ever kept, not the oldest left.
        QCOMPARE(samples.originMs(), 0);
    }

    void gaps_breakTheLineOnlyBetweenSamples()
    {
        // Three places for four appends: `state(1)` is dropped, and `at(1)` is `state(3)`, the
        // first sample after the silence.
        MotionSamples samples{3};
        samples.markGap(); // nothing before the first sample: no break
        samples.append(state(1), 0);
        samples.append(state(2), 100);
        samples.markGap();
        samples.markGap(); // one silence, one break
        samples.append(state(3), 5000);
        samples.append(state(4), 5100);
        QCOMPARE(samples.size(), std::size_t(3));
        QVERIFY(!samples.at(0).gapBefore);
        QVERIFY(samples.at(1).gapBefore); // survives the wrap
        QVERIFY(!samples.at(2).gapBefore);
    }

    void windowLengths_selectTheLastSeconds_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("shown");
        // 700 s at ten samples a second into 6000 places: the last 600 s remain.
        QTest::newRow("10 s") << int(PlotWindow::Seconds10) << 101;
        QTest::newRow("60 s") << int(PlotWindow::Seconds60) << 601;
        QTest::newRow("10 min") << int(PlotWindow::Minutes10) << 6000;
    }
    void windowLengths_selectTheLastSeconds()
    {
        QFETCH(int, window);
        QFETCH(int, shown);
        MotionSamples samples;
        for (int i = 0; i < 7000; ++i)
            samples.append(state(i), 100 * qint64(i));
        QCOMPARE(int(samples.size()), 6000);
        // The count shown is the size minus the index of the first sample inside the window.
        QCOMPARE(int(samples.size() - samples.firstWithin(windowMs(PlotWindow(window)))), shown);
        // `nearest` picks the closest sample time: 123 440 ms is 40 ms from 123 400 and 60 ms from
        // 123 500.
        QCOMPARE(samples.at(samples.nearest(123'440)).timeMs, 123'400);
        QCOMPARE(samples.at(samples.nearest(123'460)).timeMs, 123'500);
    }

    void csv_knownSeries_dotDecimalsWhateverTheLocale()
    {
        MotionSamples samples;
        // Times in the CSV are measured from the first sample, so 2000 ms becomes 0.000 and 12 345
        // ms becomes 10.345.
        samples.append(state(0), 2000);
        samples.append(state(150, 0.953674f), 2100);
        // The gap mark leaves no trace in the CSV rows.
        samples.markGap();
        // -8388608 is the most negative 24-bit value; motor 2 mirrors it to +8388608.
        samples.append(state(-8388608, -1.5f), 12'345);
        QCOMPARE(samples.toCsv(),
                 QStringLiteral("czas_s,x1_kroki,x2_kroki,x3_kroki,v1_obr_s,v2_obr_s,v3_obr_s\n"
                                "0.000,0,0,0,0.000000,0.000000,0.000000\n"
                                "0.100,150,-150,0,0.953674,-0.953674,0.000000\n"
                                "10.345,-8388608,8388608,0,-1.500000,1.500000,0.000000\n"));
        // An empty history still produces the header line, so the text has exactly one newline.
        QCOMPARE(MotionSamples{}.toCsv().count(u'\n'), 1);
    }

    void recorder_stopsAndBreaksTheLine_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("state");
        // Closed and Hidden both map to ViewClosed; Disconnected and LinkLost both map to
        // LinkDown.
        QTest::newRow("view closed") << int(ViewPoller::StopReason::Closed) << int(MotionRecorder::State::ViewClosed);
        QTest::newRow("view hidden") << int(ViewPoller::StopReason::Hidden) << int(MotionRecorder::State::ViewClosed);
        QTest::newRow("disconnected") << int(ViewPoller::StopReason::Disconnected)
                                      << int(MotionRecorder::State::LinkDown);
        QTest::newRow("link lost") << int(ViewPoller::StopReason::LinkLost) << int(MotionRecorder::State::LinkDown);
    }
    void recorder_stopsAndBreaksTheLine()
    {
        QFETCH(int, reason);
        QFETCH(int, state);
        ViewRig rig;
        // Before any reply arrives, the recorder is Waiting.
        QCOMPARE(rig.recorder.state(), MotionRecorder::State::Waiting);
        rig.monitor.poller().start();
        rig.pollRounds(3);
        QCOMPARE(rig.recorder.state(), MotionRecorder::State::Live);
        rig.monitor.poller().stop(ViewPoller::StopReason(reason));
        QCOMPARE(int(rig.recorder.state()), state);
        QVERIFY(!MotionRecorder::stateText(rig.recorder.state()).isEmpty());

        rig.monitor.poller().start();
        // Three samples before the stop and two after make five. The first one after the restart
        // (index 3) carries the break, and the one after it does not.
        rig.pollRounds(2, 100);
        const MotionSamples &s = rig.recorder.samples();
        QCOMPARE(s.size(), std::size_t(5));
        QVERIFY(s.at(3).gapBefore);
        QVERIFY(!s.at(4).gapBefore);
        QCOMPARE(rig.recorder.state(), MotionRecorder::State::Live);
    }

    void recorder_viewHidden_plotSaysSoAndStops()
    {
        ViewRig rig;
        test::ScriptedDialogs dialogs;
        TFWykresRuchu plot(rig.recorder, dialogs);
        plot.show();
        rig.monitor.poller().start();
        rig.pollRounds(3);
        // While the recorder is live, the plot's state label stays empty.
        QVERIFY(plot.StateLabel->text().isEmpty());
        const int drawn = points(plot.PositionChart, 1);
        QCOMPARE(drawn, 3);

        rig.viewShown = false; // Esc: the next tick finds the view hidden
        rig.timers.advance(100);
        QCOMPARE(plot.StateLabel->text(), QStringLiteral("Podgląd silników jest zamknięty: wykres stoi"));
        // A further second of timer ticks adds no point, so the drawn line stays at three points.
        rig.timers.advance(1000);
        QCOMPARE(points(plot.PositionChart, 1), drawn);
    }

    void openingThePlot_changesNothingSent()
    {
        // The same poll script runs with and without a plot window, and the bytes the driver was
        // asked to write are returned for comparison. The plot run uses the window box, pauses and
        // resumes, and places the cursor.
        const auto run = [](bool withPlot) {
            ViewRig rig;
            test::ScriptedDialogs dialogs;
            std::unique_ptr<TFWykresRuchu> plot;
            rig.monitor.poller().start();
            rig.pollRounds(5);
            if (withPlot) {
                plot = std::make_unique<TFWykresRuchu>(rig.recorder, dialogs);
                plot->show();
                plot->WindowBox->setCurrentIndex(0);
                plot->PauseButton->click();
                plot->PauseButton->click();
                plot->showCursorAt(0.3);
            }
            rig.pollRounds(20, 50);
            if (plot)
                [&] { QCOMPARE(points(plot->SpeedChart, 3), 25); }();
            return rig.driver.writes();
        };
        const auto without = run(false);
        const auto with = run(true);
        // Five rounds plus twenty rounds give 25 writes, one per poll round.
        QCOMPARE(with.size(), std::size_t(25));
        QCOMPARE(with, without);
    }

    void linkDown_leavesAGapNotALine()
    {
        ViewRig rig;
        test::ScriptedDialogs dialogs;
        TFWykresRuchu plot(rig.recorder, dialogs);
        plot.show();
        rig.monitor.poller().start();
        rig.pollRounds(4);
        // A link loss mid-run must change the state label at once.
        rig.monitor.poller().stop(ViewPoller::StopReason::LinkLost);
        QCOMPARE(plot.StateLabel->text(), QStringLiteral("Brak połączenia z urządzeniem: wykres stoi"));
        rig.monitor.poller().start();
        rig.pollRounds(4, 500);
        // Four samples before the loss and four after give two stretches per motor in each chart
        // and eight position points in all.
        for (int motor = 1; motor <= 3; ++motor) {
            QCOMPARE(stretches(plot.PositionChart, motor), 2);
            QCOMPARE(stretches(plot.SpeedChart, motor), 2);
            QCOMPARE(points(plot.PositionChart, motor), 8);
        }
        // The legend names each motor once.
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        int named = 0;
        for (QLegendMarker *m : plot.PositionChart->chart()->legend()->markers())
            named += m->isVisible();
        QCOMPARE(named, 3);
    }

    void pause_freezesTheDrawing_collectingGoesOn()
    {
        ViewRig rig;
        test::ScriptedDialogs dialogs;
        TFWykresRuchu plot(rig.recorder, dialogs);
        plot.show();
        rig.monitor.poller().start();
        rig.pollRounds(3);
        // Pausing freezes what the charts show while the recorder keeps collecting: seven samples
        // are stored and three are drawn. Resuming draws all seven.
        plot.PauseButton->click();
        QVERIFY(plot.paused());
        rig.pollRounds(4, 30);
        QCOMPARE(points(plot.PositionChart, 1), 3);
        QCOMPARE(rig.recorder.samples().size(), std::size_t(7));
        plot.PauseButton->click();
        QCOMPARE(points(plot.PositionChart, 1), 7);
    }

    void windowChoice_scrollsTheTimeAxis()
    {
        ViewRig rig;
        test::ScriptedDialogs dialogs;
        TFWykresRuchu plot(rig.recorder, dialogs);
        plot.show();
        rig.monitor.poller().start();
        rig.pollRounds(150); // 15 s
        // Index 0 of the window box is the 10 s window.
        plot.WindowBox->setCurrentIndex(0);
        QCOMPARE(plot.window(), PlotWindow::Seconds10);
        // Replies come 101 ms apart here: 10 s hold 100 of them.
        QCOMPARE(points(plot.PositionChart, 1), 100);
        // The time axis ends at the newest sample's time in seconds, so the line scrolls with each
        // reply.
        QCOMPARE(plot.PositionChart->chart()->axes(Qt::Horizontal).front()->property("max").toDouble(),
                 rig.recorder.samples().seconds(rig.recorder.samples().newest()));
        // Index 2 is the 10 min window, which holds all 150 samples.
        plot.WindowBox->setCurrentIndex(2);
        QCOMPARE(points(plot.PositionChart, 1), 150);

        // The sample at 1.01 s is the one with motor 1 at 100, and it is nearest to 1.04 s (the
        // next is about 1.11 s). The label rounds the time to one decimal, with a Polish comma.
        // Motors 2 and 3 read 0 because the reply sets only motor 1.
        plot.showCursorAt(1.04);
        QVERIFY2(plot.CursorLabel->text().startsWith(QStringLiteral("t = 1,0 s ")), qPrintable(plot.CursorLabel->text()));
        QVERIFY(plot.CursorLabel->text().contains(QStringLiteral("położenie: 100 / 0 / 0 [kroki]")));
    }

    // Each new sample changes only the ends of the lines; what the plot
    // then shows must be what drawing it all anew shows.
    void followingSamples_drawsWhatARedrawDraws_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("gaps");  // a break in the line before these samples
        QTest::addColumn<int>("silenceMs");    // how long each break lasts
        QTest::addColumn<int>("switchAt");     // then the window changes...
        QTest::addColumn<int>("switchTo");     // ...to this one
        // Columns: starting window index, history capacity, samples fed, break positions, silence
        // length, and an optional window switch (-1 means none).
        QTest::newRow("10 s scrolling, a break") << 0 << 6000 << 300 << QList<int>{120} << 400 << -1 << 0;
        QTest::newRow("60 s thinned, breaks inside a column")
            << 1 << 6000 << 800 << QList<int>{350, 352, 353} << 50 << -1 << 0;
        QTest::newRow("10 min, thinning starts midway") << 2 << 6000 << 700 << QList<int>{500} << 3000 << -1 << 0;
        // A capacity of 400 against 1100 samples makes the history drop its oldest samples while
        // the plot follows.
        QTest::newRow("10 min, history lets go of the oldest")
            << 2 << 400 << 1100 << QList<int>{650, 900} << 2000 << -1 << 0;
        // Each 15 s silence is longer than the whole 10 s window.
        QTest::newRow("a silence longer than the window") << 0 << 6000 << 250 << QList<int>{100, 200} << 15'000
                                                          << -1 << 0;
        QTest::newRow("window changed midway") << 0 << 6000 << 700 << QList<int>{300} << 1000 << 400 << 1;
    }
    void followingSamples_drawsWhatARedrawDraws()
    {
        QFETCH(int, window);
        QFETCH(int, capacity);
        QFETCH(int, count);
        QFETCH(QList<int>, gaps);
        QFETCH(int, silenceMs);
        QFETCH(int, switchAt);
        QFETCH(int, switchTo);
        ViewRig rig;
        // This recorder, with the row's capacity, listens to the rig's monitor. Samples are fed
        // straight in with chosen times, and the monitor's poller is used only to produce breaks.
        MotionRecorder recorder{std::size_t(capacity)};
        recorder.listenTo(rig.monitor);
        test::ScriptedDialogs dialogs;
        TFWykresRuchu plot(recorder, dialogs);
        plot.resize(420, 320); // about 200 columns: the longer windows get thinned
        plot.WindowBox->setCurrentIndex(window);
        plot.show();

        // A fresh `PlotLines` with the same window length and column count is rebuilt from the
        // whole history. The plot's lines, compared per motor as time-ordered sets, must equal it,
        // and both time axes must span the same range.
        const auto compare = [&](int at) {
            const PlotLines &drawn = plot.lines();
            PlotLines fresh;
            fresh.setWindow(drawn.windowLengthMs(), drawn.columns());
            fresh.rebuild(recorder.samples());
            QCOMPARE(drawn.thinned(), fresh.thinned());
            for (int m = 1; m <= MotorState::Motors; ++m) {
                QVERIFY2(lines(plot.PositionChart, m) == lines(fresh, PlotLines::PositionTrace + m - 1),
                         qPrintable(QStringLiteral("positions of motor %1 after sample %2").arg(m).arg(at)));
                QVERIFY2(lines(plot.SpeedChart, m) == lines(fresh, PlotLines::SpeedTrace + m - 1),
                         qPrintable(QStringLiteral("speeds of motor %1 after sample %2").arg(m).arg(at)));
            }
            for (QChartView *view : {plot.PositionChart, plot.SpeedChart}) {
                const auto *x = static_cast<QValueAxis *>(view->chart()->axes(Qt::Horizontal).front());
                QCOMPARE(x->max(), fresh.timeTo());
                QCOMPARE(x->min(), fresh.timeFrom());
            }
        };

        bool thinnedOnce = false;
        qint64 t = 0;
        for (int i = 0; i < count; ++i) {
            if (gaps.contains(i)) {
                // Starting and then stopping the poller with Closed marks a break before the next
                // sample, as the recorder test shows; the silence is then added to the clock.
                rig.monitor.poller().start();
                rig.monitor.poller().stop(ViewPoller::StopReason::Closed);
                t += silenceMs;
            }
            if (i == switchAt)
                plot.WindowBox->setCurrentIndex(switchTo);
            // The spacing varies between 90 and 112 ms, so columns hold uneven sample counts.
            t += 90 + (i * 7) % 23; // replies are not evenly spaced
            recorder.record(wobble(i), t);
            thinnedOnce |= plot.lines().thinned();
            // A full comparison runs every 23rd sample and on each side of every break, where a
            // following update is most likely to drift from a rebuild.
            if (i % 23 == 0 || gaps.contains(i) || gaps.contains(i - 1))
                compare(i);
            // The loop stops at the first failure.
            if (QTest::currentTestFailed())
                return;
        }
        compare(count);
        // Thinning must happen exactly when a window longer than 10 s (index 1 or 2) is in use at
        // some point.
        QCOMPARE(thinnedOnce, window > 0 || (switchAt >= 0 && switchTo > 0));

        // And the picture is the one a redraw paints, motor by motor (which
        // of a motor's series draws which stretch may differ, and so may the
        // order the motors' lines overlap in). The legend is left out: its
        // markers follow the series shown and hidden here.
        const auto pictures = [&plot] {
            QList<QImage> out;
            // The legend is hidden, each motor's series are shown alone in turn while the Plots
            // widget is grabbed, and then every series and the legend are shown again.
            for (QChartView *view : {plot.PositionChart, plot.SpeedChart})
                view->chart()->legend()->hide();
            for (int shown = 1; shown <= MotorState::Motors; ++shown) {
                for (QChartView *view : {plot.PositionChart, plot.SpeedChart})
                    for (QAbstractSeries *s : view->chart()->series())
                        s->setVisible(s->name() == QStringLiteral("Silnik %1").arg(shown));
                out.append(plot.Plots->grab().toImage());
            }
            for (QChartView *view : {plot.PositionChart, plot.SpeedChart}) {
                for (QAbstractSeries *s : view->chart()->series())
                    s->setVisible(true);
                view->chart()->legend()->show();
            }
            return out;
        };
        const QList<QImage> followed = pictures();
        // A full redraw must paint the same images as the ones the step-by-step updates produced.
        plot.redraw();
        QVERIFY(pictures() == followed);
        QVERIFY(plot.lines().stretches().size() >= 1);
    }

    void thinning_keepsEachColumnsLowestAndHighest()
    {
        MotionSamples samples;
        for (int i = 0; i < 300; ++i) // 30 s, a spike at 20.5 s
            samples.append(state(i == 205 ? 5000 : i % 10, i == 205 ? 7.0f : 0.0f), 100 * qint64(i));
        PlotLines lines;
        // Ten columns over 10 s make each column one second wide.
        lines.setWindow(windowMs(PlotWindow::Seconds10), 10); // ten columns of a second
        lines.rebuild(samples);
        QVERIFY(lines.thinned());
        // Steps of five columns (5 s): the axis reaches a step past the last
        // one; the five complete columns before it are drawn; of the four
        // complete ones since, the tail has taken in two at a time, joined
        // to the line; the newest sample's column is still filling.
        QCOMPARE(lines.timeTo(), 30.0);
        // The window starts 10 s before the axis end.
        QCOMPARE(lines.timeFrom(), 20.0);
        const QList<QPointF> &x1 = lines.stretches().front().points[PlotLines::PositionTrace];
        // Five drawn columns, each kept as its lowest and its highest point, give ten points. The
        // spike survives as the high point of its column.
        QCOMPARE(x1.size(), 10);
        QCOMPARE(x1.front(), QPointF(20.0, 0));
        QCOMPARE(x1[1], QPointF(20.5, 5000));
        QCOMPARE(x1.back(), QPointF(24.9, 9));
        // The tail begins at the drawn line's last point, so the two join without a gap.
        QCOMPARE(lines.tail(PlotLines::PositionTrace),
                 (QList<QPointF>{{24.9, 9}, {25.0, 0}, {25.9, 9}, {26.0, 0}, {26.9, 9}, {27.0, 0}, {27.9, 9}}));
        QVERIFY(lines.stretches().front().points[PlotLines::SpeedTrace].contains(QPointF(20.5, 7.0)));
        double lo = 0, hi = 0;
        // Across the three position traces, the spike is the high value and motor 2's mirror of it
        // is the low value.
        QVERIFY(lines.valueRange(PlotLines::PositionTrace, MotorState::Motors, lo, hi));
        QCOMPARE(hi, 5000.0);
        QCOMPARE(lo, -5000.0);

        // A history shorter than the window: the axis starts at time zero.
        lines.setWindow(windowMs(PlotWindow::Seconds60), 10);
        lines.rebuild(samples);
        QVERIFY(lines.thinned());
        QCOMPARE(lines.timeFrom(), 0.0);
        QCOMPARE(lines.timeTo(), 60.0);
        QCOMPARE(lines.stretches().front().points[PlotLines::PositionTrace].front(), QPointF(0, 0));

        // Columns of 0.6 s, steps of nine, a tail growing four at a time:
        // up to 27 s drawn, the tail up to 28.8 s.
        lines.setWindow(windowMs(PlotWindow::Seconds60), 100);
        lines.rebuild(samples);
        QVERIFY(lines.thinned());
        QCOMPARE(lines.stretches().front().points[PlotLines::PositionTrace].back(), QPointF(26.9, 9));
        QCOMPARE(lines.tail(PlotLines::PositionTrace),
                 (QList<QPointF>{{26.9, 9}, {27.0, 0}, {27.5, 5}, {27.9, 9}, {28.0, 0}, {28.2, 2}, {28.7, 7}}));
    }

    void valueAxis_marksRoundValuesWithRoom_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QList<double>>("marks");
        // For example, 0..4700 gets a step of 2000 with marks 0, 2000 and 4000. A flat 3000 is
        // widened to 2900..3100. An inverted range, meaning nothing is drawn, falls back to marks
        // -1, 0 and 1.
        QTest::newRow("a ramp of steps") << 0.0 << 4700.0 << 2000.0 << 0 << QList<double>{0, 2000, 4000};
        QTest::newRow("a speed below one") << 0.0 << 0.95 << 0.25 << 2 << QList<double>{0, 0.25, 0.5, 0.75};
        QTest::newRow("a motor standing still") << 3000.0 << 3000.0 << 100.0 << 0
                                                << QList<double>{2900, 3000, 3100};
        QTest::newRow("nothing drawn") << 1.0 << -1.0 << 1.0 << 0 << QList<double>{-1, 0, 1};
        QTest::newRow("both signs") << -8.0 << 11.0 << 5.0 << 0 << QList<double>{-5, 0, 5, 10};
    }
    void valueAxis_marksRoundValuesWithRoom()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, step);
        QFETCH(int, decimals);
        QFETCH(QList<double>, marks);
        const AxisScale scale = roundScale(low, high);
        QCOMPARE(scale.step, step);
        QCOMPARE(scale.decimals, decimals);
        QCOMPARE(scale.marks(), marks);
        // A strict margin on both sides is required only for a real range; the inverted row has
        // none.
        if (low <= high) { // the lines never touch the frame
            QVERIFY(scale.min < low);
            QVERIFY(scale.max > high);
        }
    }

    void saveCsvAndImage_writeWhatTheOperatorChose()
    {
        ViewRig rig;
        test::ScriptedDialogs dialogs;
        TFWykresRuchu plot(rig.recorder, dialogs);
        plot.resize(600, 400);
        plot.show();
        rig.monitor.poller().start();
        rig.pollRounds(5);
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("ruch.csv")), png = dir.filePath(QStringLiteral("ruch.png"));
        // The scripted save dialog answers in order: the CSV path, the PNG path, an empty answer
        // that cancels, and a path in a folder that does not exist.
        dialogs.saveAnswers = {csv, png, QString(), dir.filePath(QStringLiteral("brak/ruch.csv"))};
        plot.SaveCsvButton->click();
        plot.SaveImageButton->click();
        plot.SaveCsvButton->click(); // cancelled: nothing written, nothing said
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved file holds exactly the recorder's CSV text.
        QCOMPARE(QString::fromUtf8(file.readAll()), rig.recorder.samples().toCsv());
        QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 100);
        // No dialog with the "Nie można" text has been asked by this point, so neither save and
        // not the cancel produced a failure message.
        QCOMPARE(dialogs.asked.filter(QStringLiteral("Nie można")).size(), 0);

        plot.SaveCsvButton->click(); // a folder that does not exist
        // Saving into a missing folder shows an error dialog.
        QCOMPARE(dialogs.lastIcon, Dialogs::Icon::Error);
    }
};

KV512_TEST_MAIN(MotionPlotTest)
#include "tst_motionplot.moc"
