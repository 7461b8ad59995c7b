#pragma once

#include "control/MotorCommands.h"
#include "control/SkinnedWindow.h"

#include "ui_Sterowanie.h"

#include <array>

namespace kv512 {

class Dialogs;
class DirectControl;

// The control dialog: one motor, one setting, one message. The main
// window's direct buttons open it for a setting (controlKind); OkButton or
// Enter sends the typed value, UpButton and DownButton jog the motor.
class TFSterowanie : public SkinnedWindow, public Ui::TFSterowanie
{
    Q_OBJECT

public:
    static const QColor &badNumberColour();

    explicit TFSterowanie(QWidget *parent = nullptr);

    // The logic the dialog sends through and the dialogs it asks with.
    void attach(DirectControl &control, Dialogs &dialogs);

    // Opens the dialog for one setting: caption, unit and value entry of the
    // setting; the motor, mode and increment stay as they were left.
    void openFor(ControlKind kind);
    ControlKind controlKind() const { return m_kind; }

    // Hides the jog controls (the motor data configuration does so).
    void hideJog();

    std::array<bool, 3> motorSelection() const;

    void OkButtonClick();
    void UpButtonClick() { jog(true); }
    void DownButtonClick() { jog(false); }

    QPushButton *SpeedButton1 = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void jog(bool forward);
    void refuseManyMotors();
    void setNumberBad(bool bad);

    DirectControl *m_control = nullptr;
    Dialogs *m_dialogs = nullptr;
    ControlKind m_kind = ControlKind::Xdest;
};

} // namespace kv512
