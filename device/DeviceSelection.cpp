/*
 * Every way of linking (Connect, a pick in the choice window, "Wybierz urządzenie", a device's
 * return) ends in open, which narrows the driver's list when needed and calls the session's
 * Connect; only a successful Connect reaches linkUp. linkUp records the linked serial number, and
 * linkEnded later reads it to decide whether to arm the watch for that number. Whether the watch
 * was armed when linkUp runs is the one sign that a link ends a wait, and only then is a status
 * line pushed and relinked emitted.
 */
#include "device/DeviceSelection.h"

#include "common/ShellModel.h"
#include "device/DeviceSession.h"
#include "device/StatusTexts.h"
#include "link/DeviceChoice.h"
#include "link/UsbLink.h"

namespace kv512 {

using d2xx::SerialDeviceInfo;

DeviceSelection::DeviceSelection(DeviceSession &session, d2xx::D2xx &driver, ShellModel &shell,
                                 DeviceWatch::Lister lister, DeviceWatch::Folders folders, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_driver(driver)
    , m_shell(shell)
{
    // Without a lister the watch polls the same driver list that Connect uses; the lambda holds
    // the driver by reference, so the driver must outlive the watch.
    if (!lister)
        lister = [&driver] { return driver.deviceList(); };
    m_watch = std::make_unique<DeviceWatch>(std::move(lister), std::move(folders));
    connect(m_watch.get(), &DeviceWatch::deviceReturned, this, &DeviceSelection::deviceReturned);
    connect(&m_session, &DeviceSession::linkEnded, this, &DeviceSelection::linkEnded);
}

DeviceSelection::~DeviceSelection() = default;

void DeviceSelection::setAutoReconnect(bool on)
{
    m_autoReconnect = on;
    // Views are kept on loss only when a wait could follow: reconnecting is on, a link is up now,
    // and its device had a serial number to wait for.
    m_session.link().setViewsKeptOnLoss(on && m_session.connected() && !m_linkedSerial.empty());
    if (!on)
        m_watch->disarm();
}

void DeviceSelection::ConnectButtonClick()
{
    if (m_session.connected())
        return;
    const std::vector<SerialDeviceInfo> indexers = indexersAmong(m_driver.deviceList());
    // Zero or one indexer: open with `alone` false, so the driver's list is left as it is.
    if (indexers.size() <= 1) {
        open(indexers.empty() ? nullptr : &indexers.front(), false);
        return;
    }
    if (!m_remembered.isEmpty()) {
        const DeviceChoice choice = chooseDevice(indexers, m_remembered.toStdString());
        // Only a match that chooseDevice did not mark wantedIsPath opens at once; any other
        // outcome falls through to asking.
        if (choice.chosen() && !choice.wantedIsPath) {
            open(&choice.device, true);
            return;
        }
    }
    emit choiceNeeded(indexers);
}

void DeviceSelection::chooseAnew()
{
    if (m_session.connected())
        return;
    const std::vector<SerialDeviceInfo> indexers = indexersAmong(m_driver.deviceList());
    // Here even a single indexer goes to the choice window; only an empty list opens directly,
    // with null.
    if (indexers.empty()) {
        open(nullptr, false);
        return;
    }
    emit choiceNeeded(indexers);
}

void DeviceSelection::choose(const SerialDeviceInfo &device)
{
    if (m_session.connected())
        return;
    // A device without a serial number is still opened but not remembered, so with several
    // attached the window asks again next time.
    if (!device.serialNumber.empty()) {
        m_remembered = QString::fromStdString(device.serialNumber);
        emit choiceRemembered(m_remembered);
    }
    open(&device, true);
}

void DeviceSelection::open(const SerialDeviceInfo *device, bool alone)
{
    // One indexer (or none): the list as it stands, as specified. A chosen
    // one: its port alone, so that opening by description opens it.
    m_driver.setOnlyPath(device && alone ? device->path : std::string());
    m_session.ConnectButtonClick();
    // A failed Connect leaves m_linkedSerial and the watch as they were.
    if (m_session.connected())
        linkUp(device);
}

void DeviceSelection::linkUp(const SerialDeviceInfo *device)
{
    // Read before the disarm below; it is all that tells a return from a plain link.
    const bool wasWaiting = m_watch->armed();
    m_watch->disarm();
    m_linkedSerial = device ? device->serialNumber : std::string();
    // No connected check is needed here, unlike setAutoReconnect: linkUp runs only after a
    // successful Connect.
    m_session.link().setViewsKeptOnLoss(m_autoReconnect && !m_linkedSerial.empty());
    if (!wasWaiting || !device)
        return;
    // The device waited for is back (by itself, or "Połącz" was quicker).
    m_shell.pushStatus(statustext::linkedAgain(QString::fromStdString(device->serialNumber),
                                               QString::fromStdString(device->path)));
    emit relinked();
}

void DeviceSelection::DisconnectButtonClick()
{
    m_watch->disarm();
}

void DeviceSelection::linkEnded(LinkEnd why)
{
    const bool vanished = why == LinkEnd::Unplugged || why == LinkEnd::WriteFailed;
    // Trace: a device with serial number "A" is unplugged while reconnecting is on, so the watch
    // is armed for "A" and a status line is pushed; when "A" returns, deviceReturned opens it
    // alone, and linkUp sees the armed watch and emits relinked.
    if (why == LinkEnd::Operator || !m_autoReconnect || m_linkedSerial.empty()) {
        m_watch->disarm();
        return;
    }
    // A failed attempt to link again keeps the wait; a vanished device
    // starts it.
    if (!vanished || m_watch->armed())
        return;
    m_watch->arm(m_linkedSerial);
    m_shell.pushStatus(statustext::awaitingReturn(QString::fromStdString(m_linkedSerial)));
}

void DeviceSelection::deviceReturned(const SerialDeviceInfo &device)
{
    // Linked already, for instance by the operator's own "Połącz": the wait is over and nothing
    // else is opened.
    if (m_session.connected()) {
        m_watch->disarm();
        return;
    }
    open(&device, true);
}

} // namespace kv512
