#pragma once

#include "preview/ProgramPreview.h"

#include <QWidget>

#include "ui_Podgladprogramu.h"

#include <memory>

namespace kv512 {

class Dialogs;
class MotionRecorder;
class MotionPlot;
class ProgramBuffer;

// "Podgląd programu": the program of the listing run with the motors'
// current data, without the device: the positions and speeds of the three
// motors over the program's time in the motion plot's drawing, the
// program's or cycle's time, and a time slider that names the line the
// program stands at (the main window selects it in the listing).
class TFPodgladProgramu : public QWidget, public Ui::TFPodgladProgramu
{
    Q_OBJECT

public:
    explicit TFPodgladProgramu(Dialogs &dialogs, QWidget *parent = nullptr);
    ~TFPodgladProgramu() override;

    // Runs the program and shows the run, or the refusal.
    void showProgram(const ProgramBuffer &program, const MotorConfigs &motors);
    const ProgramPreview &preview() const { return m_preview; }
    // Null while nothing is drawn (a refused program, or a plot that could
    // not be made).
    MotionPlot *plot() const { return m_plot.get(); }

    void TimeSliderChange(int ms);

signals:
    // The 1-based line the program stands at the slider's moment.
    void lineChosen(int line);
    void refreshRequested();

private:
    Dialogs &m_dialogs;
    ProgramPreview m_preview;
    std::unique_ptr<MotionRecorder> m_recorder;
    std::unique_ptr<MotionPlot> m_plot;
};

} // namespace kv512
