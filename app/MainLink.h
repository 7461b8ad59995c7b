#pragma once

#include <memory>

namespace kv512 {

namespace d2xx {
class D2xx;
}

class DeviceSession;
class TFMain;
class UsbLink;

// The USB link in the main window: the one UsbLink and its driver, the
// device session over it (through which the other components reach the
// indexer), the Connect, Disconnect and emergency Stop buttons, and the
// executed line of the listing. Everything else the link shows goes to the
// shell model; whoever must hear of the link's end connects to
// DeviceSession::linkEnded.
class MainLink
{
public:
    MainLink(TFMain &main, std::unique_ptr<d2xx::D2xx> driver);
    ~MainLink();

    UsbLink &usb() { return *m_usb; }
    const UsbLink &usb() const { return *m_usb; }
    d2xx::D2xx &driver() { return *m_driver; }
    DeviceSession &device() { return *m_device; }

    // Connects the buttons.
    void windowsCreated();

private:
    class Host;

    TFMain &m_main;
    std::unique_ptr<d2xx::D2xx> m_driver;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<UsbLink> m_usb;
    std::unique_ptr<DeviceSession> m_device;
};

} // namespace kv512
