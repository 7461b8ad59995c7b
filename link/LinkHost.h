#pragma once

#include <QString>

namespace kv512 {

// What the link shows or changes outside itself. The main window implements
// it once; link/ itself knows no window.
class LinkHost
{
public:
    enum class Lamp { Usb, Program };   // led_usb, led_prog
    enum class Window { MotorView, InputView, Transfer, UsbLog, Control };
    // FPodgladSilniki, FPodgladWejscia, FKompilacja, FLog, FSterowanie

    virtual ~LinkHost() = default;

    // Warning1 takes Warning2's text, Warning2 shows the message.
    virtual void PushStatus(const QString &message) = 0;
    // Loads the named lamp picture: "ID_led_play" or "ID_led_stop".
    virtual void setLampPicture(Lamp lamp, const QString &pictureName) = 0;
    virtual void HideControlButtons() = 0;
    virtual void ShowControlButtons() = 0;
    virtual void EnableWindows() = 0;
    virtual void hideWindow(Window window) = 0;
    // Disables MotorViewTimer and InputViewTimer.
    virtual void stopViewTimers() = 0;
    // Selects the 0-based line of the listing in ProgramView and gives it
    // the focus; a line beyond the listing selects nothing (see
    // ListingSelection.h).
    virtual void selectListingLine(int lineIndex) = 0;
    // The connection has just been closed (Disconnect, unplug, a failed
    // write, the reply time-out giving up): whatever waited for replies
    // must end now.
    virtual void linkLost() {}
};

} // namespace kv512
