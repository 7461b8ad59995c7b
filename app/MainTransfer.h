#pragma once

#include <QObject>

#include <memory>

namespace kv512 {

class ProgramTransfer;
class SystemClock;
class TFMain;

// Compile, EEPROM write and read, program start and stop in the main
// window: the ProgramTransfer behind the transfer window, fed by the device
// session (codes 17-20) and sending through it; timed by the link's 100 ms
// Timer.
class MainTransfer
{
public:
    explicit MainTransfer(TFMain &main);
    ~MainTransfer();

    // Exists once the windows are created.
    ProgramTransfer &logic() { return *m_transfer; }

    // Creates the transfer on the transfer window, connects the buttons and
    // registers the reply handlers with the link.
    void windowsCreated();

private:
    class Host;
    class Tenths;

    TFMain &m_main;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<Tenths> m_tenths;
    std::unique_ptr<ProgramTransfer> m_transfer;
    // Receiver of the button connections, the transfer's replies and the
    // link's end: they end with this component (the link outlives it).
    std::unique_ptr<QObject> m_context;
};

} // namespace kv512
