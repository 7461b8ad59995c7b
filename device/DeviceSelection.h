#pragma once

#include "link/D2xx.h"
#include "link/DeviceWatch.h"
#include "link/LinkEnd.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace kv512 {

class DeviceSession;
class ShellModel;

// Which indexer "Połącz" opens, and the link again after an unplug.
//
// With at most one indexer attached, ConnectButtonClick is the link's own
// Connect, call for call. With several it opens the one whose serial number
// was chosen before (rememberedSerial), and asks (choiceNeeded) when that
// one is not among them; the pick is remembered by serial number. The
// chosen device is opened by its port: the driver lists it alone
// (D2xx::setOnlyPath) while Connect runs, so Connect itself is unchanged.
//
// With autoReconnect on, a link that ends because the device vanished
// (unplugged, hung up, a failed write) is followed by a DeviceWatch for the
// same serial number; when the device returns, under whatever port, the
// station links again as "Połącz" does, sending nothing else. The operator's
// own Disconnect ends the wait. Plain QtCore.
class DeviceSelection : public QObject
{
    Q_OBJECT

public:
    // `lister` and `folders` reach the watch (tests); the driver's own list
    // (D2xx::deviceList) and the real folders by default.
    DeviceSelection(DeviceSession &session, d2xx::D2xx &driver, ShellModel &shell, DeviceWatch::Lister lister = {},
                    DeviceWatch::Folders folders = {}, QObject *parent = nullptr);
    ~DeviceSelection() override;

    // The serial number chosen last among several; empty: none.
    void setRememberedSerial(const QString &serial) { m_remembered = serial; }
    const QString &rememberedSerial() const { return m_remembered; }
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_autoReconnect; }

    // ConnectButton.
    void ConnectButtonClick();
    // The operator picked `device` in the choice window: remembered by its
    // serial number (when it has one) and opened.
    void choose(const d2xx::SerialDeviceInfo &device);
    // "Wybierz urządzenie": asks which indexer even when one is remembered
    // (nothing happens while linked).
    void chooseAnew();
    // DisconnectButton: whatever it closes, the wait for a return ends.
    void DisconnectButtonClick();

    // The serial number of the device linked last (empty when it has none).
    const std::string &linkedSerial() const { return m_linkedSerial; }
    // True while the watch waits for the linked device to return.
    bool waiting() const { return m_watch->armed(); }
    DeviceWatch &watch() { return *m_watch; }

signals:
    // Several indexers and none chosen that is among them: the window asks.
    void choiceNeeded(const std::vector<kv512::d2xx::SerialDeviceInfo> &indexers);
    // A pick to remember between runs.
    void choiceRemembered(const QString &serial);
    // Linked again while the device was awaited (by the watch, or by
    // "Połącz"): the views still open poll again.
    void relinked();

private:
    // Connect with `device` (null: none listed) as the one meant; `alone`:
    // the driver lists it alone meanwhile.
    void open(const d2xx::SerialDeviceInfo *device, bool alone);
    void linkEnded(LinkEnd why);
    void deviceReturned(const d2xx::SerialDeviceInfo &device);
    void linkUp(const d2xx::SerialDeviceInfo *device);

    DeviceSession &m_session;
    d2xx::D2xx &m_driver;
    ShellModel &m_shell;
    std::unique_ptr<DeviceWatch> m_watch;
    QString m_remembered;
    bool m_autoReconnect = false;
    std::string m_linkedSerial;
};

} // namespace kv512

Q_DECLARE_METATYPE(std::vector<kv512::d2xx::SerialDeviceInfo>)
