#pragma once

#include <QString>

#include <array>

class QWidget;

namespace kv512 {

class Dialogs;

// What the editing logic and the parameter dialog need from the main window;
// status lines go to the shell model.
class EditHost
{
public:
    virtual ~EditHost() = default;

    // The motor selection boxes m1_ch, m2_ch, m3_ch.
    virtual std::array<bool, 3> motorSelection() const = 0;
    // Rebuilds the listing, the command counter and the gauge from the buffer.
    virtual void printProgram() = 0;
    // Rewrites the labels i1, i2, i3 from the motor configurations.
    virtual void refreshMotorLabels() = 0;
    // Shows both input-jump settings again in their boxes and lists.
    virtual void reloadInputJumps() = 0;
    // Questions to the operator.
    virtual Dialogs &dialogs() = 0;
    // Parent of those questions.
    virtual QWidget *dialogParent() { return nullptr; }
};

} // namespace kv512
