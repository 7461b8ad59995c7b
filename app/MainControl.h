#pragma once

#include <QObject>

#include <memory>

namespace kv512 {

class DirectControl;
class IoMonitor;
class MotionRecorder;
class MotorMonitor;
class ShellModel;
class SystemClock;
class MotionPlot;
class TFMain;
enum class ControlKind : unsigned char;

// Direct control, outputs, motor and input views, USB log, about window,
// firmware update and device reset in the main window.
class MainControl
{
public:
    explicit MainControl(TFMain &main);
    ~MainControl();

    void windowsCreated();

    // The right-hand column's buttons.
    void SetControlButtonClick(ControlKind kind); // SetModeButton ... SetXdestButton
    void SetConfigButtonClick();
    void SetOutputButtonClick();
    void ViweMotorButtonClick();
    void WiewIoButtonClick();
    // The motor view's PlotButton: the motion plot, drawn from what the
    // view already polls.
    void PlotButtonClick();

    // Both view timers off: DisconnectButton, the reply time-out giving up,
    // the station's exit.
    void stopViewTimers();

    DirectControl &direct() { return *m_direct; }
    MotorMonitor &motorMonitor() { return *m_motors; }
    IoMonitor &ioMonitor() { return *m_io; }
    MotionRecorder &motionRecorder() { return *m_recorder; }
    // Null until the plot is first opened.
    MotionPlot *plotWindow() { return m_plot.get(); }

private:
    bool linkUp();
    ShellModel &shell();

    TFMain &m_main;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<DirectControl> m_direct;
    std::unique_ptr<MotorMonitor> m_motors;
    std::unique_ptr<IoMonitor> m_io;
    std::unique_ptr<MotionRecorder> m_recorder;
    std::unique_ptr<MotionPlot> m_plot;
    // Receiver of the link's end: it ends with this component.
    std::unique_ptr<QObject> m_context;
};

} // namespace kv512
