#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace kv512 {

// The station's shell: the two status lines, the lamps, whether the
// direct-control and editing buttons are shown (they hide while the indexer
// runs its stored program), the window locks of a transfer or a firmware
// update and who holds them, and the requests that reach every window (stop
// the view timers, hide a window). Components call it; the main window only
// renders what it emits. Plain QtCore: tests check the rules without widgets.
class ShellModel : public QObject
{
    Q_OBJECT

public:
    enum class Lamp { Usb, Program };                 // led_usb, led_prog
    // Who locks the windows (DisableWindows) until it lets them go.
    enum class LockHolder { Transfer, Firmware };
    // The secondary windows a component may ask to hide.
    enum class Window { MotorView, InputView, Transfer, UsbLog, Control, Outputs, Parameters, Password, Info };

    static constexpr int IoLampCount = 17;

    explicit ShellModel(QObject *parent = nullptr);

    // ---- status lines (PushStatus): Warning1 takes Warning2's text, Warning2 takes `message`.
    void pushStatus(const QString &message);
    const QString &status1() const { return m_status1; }
    const QString &status2() const { return m_status2; }

    // ---- lamps
    void setLamp(Lamp lamp, bool on);
    bool lamp(Lamp lamp) const { return lamp == Lamp::Usb ? m_usbLamp : m_programLamp; }
    // ioLampState: the 17 lamps of the input view; a change is emitted only
    // when the state really changes.
    void setIoLamp(int index, bool on);
    bool ioLamp(int index) const;
    const std::array<bool, IoLampCount> &ioLampState() const { return m_ioLamps; }

    // ---- running-program button visibility (HideControlButtons / ShowControlButtons)
    void hideControlButtons();
    void showControlButtons();
    bool controlButtonsVisible() const { return m_controlButtonsVisible; }

    // ---- window locks (DisableWindows / EnableWindows)
    void disableWindows(LockHolder holder);
    void enableWindows(LockHolder holder);
    // Lets every lock go (the link closed, a transfer torn down).
    void enableAllWindows();
    bool windowsLocked() const { return m_locks != 0; }
    bool holds(LockHolder holder) const { return m_locks & bit(holder); }

    // ---- requests to the windows
    void stopViewTimers() { emit viewTimersStopRequested(); }
    void hideWindow(Window window) { emit windowHideRequested(window); }

signals:
    void statusChanged(const QString &status1, const QString &status2);
    void lampChanged(kv512::ShellModel::Lamp lamp, bool on);
    void ioLampChanged(int index, bool on);
    void controlButtonsVisibleChanged(bool visible);
    // Locked: the windows go disabled (and the views and the log hide);
    // unlocked: enabled again.
    void windowsLockedChanged(bool locked);
    void viewTimersStopRequested();
    void windowHideRequested(kv512::ShellModel::Window window);

private:
    static unsigned bit(LockHolder holder) { return 1u << unsigned(holder); }
    void setLocks(unsigned locks);

    // Both lines read "..." until the first messages arrive.
    QString m_status1 = QStringLiteral("...");
    QString m_status2 = QStringLiteral("...");
    bool m_usbLamp = false;
    bool m_programLamp = false;
    std::array<bool, IoLampCount> m_ioLamps{};
    bool m_controlButtonsVisible = true;
    unsigned m_locks = 0;
};

} // namespace kv512
