#pragma once

#include <memory>

namespace kv512 {

class DirectControl;
class IoMonitor;
class MotorMonitor;
class ShellModel;
class SystemClock;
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

    // Both view timers off: DisconnectButton, the reply time-out giving up,
    // the station's exit.
    void stopViewTimers();

    DirectControl &direct() { return *m_direct; }
    MotorMonitor &motorMonitor() { return *m_motors; }
    IoMonitor &ioMonitor() { return *m_io; }

private:
    bool linkUp();
    ShellModel &shell();

    TFMain &m_main;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<DirectControl> m_direct;
    std::unique_ptr<MotorMonitor> m_motors;
    std::unique_ptr<IoMonitor> m_io;
    std::shared_ptr<MainControl *> m_lossTarget;
};

} // namespace kv512
