#pragma once

#include "control/MotorCommands.h"

#include <array>

namespace kv512 {

class DirectPort;

// The control dialog's sending: one motor, one message. The payload is
// built and handed to the link, which transmits it only while connected
// (a send with the link down transmits nothing and shows nothing).
class DirectControl
{
public:
    enum class Outcome {
        Sent,         // handed to the link
        NotOneMotor,  // not exactly one motor chosen: nothing built
        Unreadable,   // the value is no number: nothing sent
    };

    DirectControl(DirectPort &link, const MotorConfigs &motors);

    // OkButton / Enter. `modeIndex` is the position of the chosen mode item,
    // read only for ControlKind::Mode; `text` is the typed value otherwise.
    Outcome send(ControlKind kind, const std::array<bool, 3> &motors, const QString &text, int modeIndex);
    // UpButton (forward) / DownButton with the `Inc` item at `incrementIndex`.
    Outcome jog(bool forward, const std::array<bool, 3> &motors, int incrementIndex);

    // The message the last Sent outcome handed to the link.
    const DirectMessage &lastMessage() const { return m_last; }

    // The one chosen motor (1..3), or 0 unless exactly one is chosen.
    static int chosenMotor(const std::array<bool, 3> &motors);

private:
    void transmit(const DirectMessage &message);

    DirectPort &m_link;
    const MotorConfigs &m_motors;
    DirectMessage m_last;
};

} // namespace kv512
