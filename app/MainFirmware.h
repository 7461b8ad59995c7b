#pragma once

#include <memory>

class QObject;

namespace kv512 {

class AboutModel;
class Clock;
class DeviceMessages;
class FirmwareUpdate;
class ShellModel;
class TFMain;
class UsbLogModel;

// The USB log, the about window, the firmware update and the device reset
// in the main window: ViewUsbButton, InfoButton, SpeedButton2 with the
// password window, SpeedButton1, and the replies 11, 14 and 21-25.
class MainFirmware
{
public:
    explicit MainFirmware(TFMain &main);
    ~MainFirmware();

    // Creates the logic on the windows, connects the buttons and registers
    // the reply handlers with the link.
    void windowsCreated();

    UsbLogModel &usbLog() { return *m_log; }
    AboutModel &about() { return *m_about; }
    DeviceMessages &messages() { return *m_messages; }
    FirmwareUpdate &update() { return *m_update; }
    ShellModel &shell();

private:
    class Window;

    TFMain &m_main;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<UsbLogModel> m_log;
    std::unique_ptr<AboutModel> m_about;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<DeviceMessages> m_messages;
    std::unique_ptr<FirmwareUpdate> m_update;
    std::unique_ptr<QObject> m_context;
};

} // namespace kv512
