#include "common/ShellModel.h"

namespace kv512 {

ShellModel::ShellModel(QObject *parent)
    : QObject(parent)
{
}

void ShellModel::pushStatus(const QString &message)
{
    m_status1 = m_status2;
    m_status2 = message;
    emit statusChanged(m_status1, m_status2);
}

void ShellModel::setLamp(Lamp lamp, bool on)
{
    bool &state = lamp == Lamp::Usb ? m_usbLamp : m_programLamp;
    state = on;
    // Emitted every time: the lamp picture is reloaded on each frame, as
    // the indexer reports its running flag.
    emit lampChanged(lamp, on);
}

void ShellModel::setIoLamp(int index, bool on)
{
    if (index < 0 || index >= IoLampCount || m_ioLamps[std::size_t(index)] == on)
        return;
    m_ioLamps[std::size_t(index)] = on;
    emit ioLampChanged(index, on);
}

bool ShellModel::ioLamp(int index) const
{
    return index >= 0 && index < IoLampCount && m_ioLamps[std::size_t(index)];
}

void ShellModel::hideControlButtons()
{
    m_controlButtonsVisible = false;
    emit controlButtonsVisibleChanged(false);
}

void ShellModel::showControlButtons()
{
    m_controlButtonsVisible = true;
    emit controlButtonsVisibleChanged(true);
}

void ShellModel::disableWindows(LockHolder holder)
{
    // Emitted even when already locked: DisableWindows hides the views and
    // the log each time it is called.
    m_locks |= bit(holder);
    emit windowsLockedChanged(true);
}

void ShellModel::enableWindows(LockHolder holder)
{
    setLocks(m_locks & ~bit(holder));
}

void ShellModel::enableAllWindows()
{
    setLocks(0);
}

void ShellModel::setLocks(unsigned locks)
{
    m_locks = locks;
    if (m_locks == 0)
        emit windowsLockedChanged(false);
}

} // namespace kv512
