#pragma once

#include "app/LazyWindow.h"

#include <QString>

#include <memory>

class QMenu;

namespace kv512 {

namespace d2xx {
class D2xx;
}

class DeviceSelection;
class DeviceSession;
class TFMain;
class TFWyborUrzadzenia;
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
    // Which indexer "Połącz" opens among several, and the link again after
    // an unplug ("Łącz ponownie automatycznie").
    DeviceSelection &selection() { return *m_selection; }
    // The choice among several indexers; null until first asked.
    TFWyborUrzadzenia *choiceWindow() const { return m_choice.made(); }
    // The link's pop-up menu (ConnectButton and led_usb): the setting
    // "Łącz ponownie automatycznie" and "Wybierz urządzenie".
    QMenu *linkMenu() const { return m_linkMenu; }

    // The station's settings of the link (QSettings kv512/kv512-station).
    static constexpr const char *DeviceSettingKey = "link/deviceSerialNumber";
    static constexpr const char *AutoReconnectSettingKey = "link/autoReconnect";

    // Connects the buttons.
    void windowsCreated();

private:
    // The executed line (DeviceSession::executedLineReported): selects that
    // line of ProgramView and gives it the focus; a line the listing does
    // not have clears the selection (see ListingSelection.h).
    void selectListingLine(int lineIndex);

    TFMain &m_main;
    std::unique_ptr<d2xx::D2xx> m_driver;
    std::unique_ptr<UsbLink> m_usb;
    std::unique_ptr<DeviceSession> m_device;
    std::unique_ptr<DeviceSelection> m_selection;
    LazyWindow<TFWyborUrzadzenia> m_choice;
    QMenu *m_linkMenu = nullptr;
};

} // namespace kv512
