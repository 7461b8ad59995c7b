#pragma once

namespace kv512 {

class TFMain;

// Direct control, outputs, motor and input views, USB log, about window,
// firmware update and device reset in the main window.
class MainControl
{
public:
    explicit MainControl(TFMain &main);
    ~MainControl();

    void windowsCreated();

private:
    TFMain &m_main;
};

} // namespace kv512
