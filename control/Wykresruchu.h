#pragma once

#include "control/MotionPlot.h"
#include "control/MotionSamples.h"
#include "control/PlotLines.h"

#include <QWidget>

#include "ui_Wykresruchu.h"

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

class QChart;
class QLineSeries;
class QValueAxis;

namespace kv512 {

class Dialogs;

// "Wykres ruchu": position and speed of the three motors against time, two
// plots over one time axis, drawn from the motion recorder's history. It
// scrolls with every new sample unless paused; a new sample changes only
// the ends of the lines (see PlotLines).
class TFWykresRuchu : public QWidget, public Ui::TFWykresRuchu, public MotionPlot
{
    Q_OBJECT

public:
    TFWykresRuchu(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent = nullptr);
    ~TFWykresRuchu() override;

    QWidget *widget() override { return this; }
    PlotWindow window() const;
    // Shows the whole history, `lengthMs` long, at once and for good: the
    // choice of window and the pause go (a history that is complete, such
    // as a program's preview).
    void showWhole(qint64 lengthMs) override;
    bool paused() const { return PauseButton->isChecked(); }
    // Draws the chosen stretch of the history again.
    void redraw();
    // What the series draw (the plot's width in pixels decides the thinning).
    const PlotLines &lines() const { return m_lines; }
    // The read-out for the sample nearest to `seconds` on the time axis.
    void showCursorAt(double seconds) override;

    void SaveCsvButtonClick();
    void SaveImageButtonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // One motor in one plot: a series for each unbroken stretch of line,
    // following the stretch with the same id; series of stretches gone
    // wait empty for the next one.
    struct Trace
    {
        struct Line
        {
            std::uint64_t stretch = 0;
            QLineSeries *series = nullptr;
        };
        std::deque<Line> shown;
        std::vector<QLineSeries *> idle;
        QLineSeries *tail = nullptr; // the newest columns of a thinned window
        bool named = false; // the legend names the motor on its first series
    };
    struct Plot
    {
        QChart *chart = nullptr;
        QValueAxis *x = nullptr;
        QValueAxis *y = nullptr;
        AxisScale scale; // none yet
        std::array<Trace, MotorState::Motors> traces;
    };
    void setUpPlot(Plot &plot, class QChartView *view, const QString &title, const QString &unit);
    QLineSeries *takeSeries(Plot &plot, int motor);
    // New samples in: the series follow the lines' changes.
    void follow();
    // The series take the lines over (everything was redrawn).
    void drawLines(bool again);
    void drawTrace(Plot &plot, int motor, int trace, bool again, std::vector<QLineSeries *> &changed);
    void drawTail(Plot &plot, int motor, int trace, std::vector<QLineSeries *> &changed);
    // Per plot (position, speed): whether an axis moved.
    std::array<bool, 2> setRanges();
    void alignPlots();
    int columns() const;
    void showState();
    bool write(const QString &path, const QByteArray &bytes);

    const MotionRecorder &m_recorder;
    Dialogs &m_dialogs;
    Plot m_position;
    Plot m_speed;
    PlotLines m_lines;
    qint64 m_wholeMs = 0; // the whole history's length, 0: the chosen window
};

} // namespace kv512
