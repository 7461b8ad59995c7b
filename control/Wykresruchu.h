#pragma once

#include "control/MotionSamples.h"

#include <QWidget>

#include "ui_Wykresruchu.h"

#include <array>
#include <vector>

class QChart;
class QLineSeries;
class QValueAxis;

namespace kv512 {

class Dialogs;

// "Wykres ruchu": position and speed of the three motors against time, two
// plots over one time axis, drawn from the motion recorder's history. It
// scrolls with every new sample unless paused.
class TFWykresRuchu : public QWidget, public Ui::TFWykresRuchu
{
    Q_OBJECT

public:
    TFWykresRuchu(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent = nullptr);
    ~TFWykresRuchu() override;

    PlotWindow window() const;
    bool paused() const { return PauseButton->isChecked(); }
    // Draws the chosen stretch of the history again.
    void redraw();
    // The read-out for the sample nearest to `seconds` on the time axis.
    void showCursorAt(double seconds);

    void SaveCsvButtonClick();
    void SaveImageButtonClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Plot
    {
        QChart *chart = nullptr;
        QValueAxis *x = nullptr;
        QValueAxis *y = nullptr;
        // Per motor, one series for each unbroken stretch of line.
        std::array<std::vector<QLineSeries *>, MotorState::Motors> series;
    };
    void setUpPlot(Plot &plot, class QChartView *view, const QString &title, const QString &unit);
    QLineSeries *seriesFor(Plot &plot, int motor, std::size_t stretch);
    void showState();
    bool write(const QString &path, const QByteArray &bytes);

    const MotionRecorder &m_recorder;
    Dialogs &m_dialogs;
    Plot m_position;
    Plot m_speed;
};

} // namespace kv512
