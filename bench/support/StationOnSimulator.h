#pragma once

// The whole station connected to kv512-sim, for the benchmarks that measure
// the station against the simulator. Header-only: the benchmark links the
// station and names the simulator binary with KV512_SIM_BINARY.

#include "BenchSupport.h"
#include "SimulatorProcess.h"
#include "app/Main.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "link/UsbLink.h"

#include <QFile>
#include <QPushButton>

#include <memory>

namespace kv512::bench {

// kv512-sim in a process of its own and the station, which finds it in the
// simulator's private runtime folder and connects ("Połącz"). When it goes,
// the station disconnects and the runtime folder setting is as it was.
class StationOnSimulator
{
public:
    explicit StationOnSimulator(const QString &simulator)
        : m_sim(simulator)
        , m_savedRuntime(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (!m_sim.waitForAnnouncement()) {
            m_error = "kv512-sim did not announce itself";
            return;
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_sim.runtime()));
        m_station = std::make_unique<Station>(m_dialogs);
        main().show();
        main().ConnectButton->click();
        if (!main().link->usb().connected())
            m_error = "the station did not connect";
    }
    ~StationOnSimulator()
    {
        if (m_station && main().link->usb().connected())
            main().DisconnectButton->click();
        m_station.reset();
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }
    StationOnSimulator(const StationOnSimulator &) = delete;
    StationOnSimulator &operator=(const StationOnSimulator &) = delete;

    // Why the station is not connected; null when it is.
    const char *error() const { return m_error; }
    TFMain &main() { return m_station->main(); }

private:
    SimulatorProcess m_sim;
    QByteArray m_savedRuntime;
    NoDialogs m_dialogs;
    std::unique_ptr<Station> m_station;
    const char *m_error = nullptr;
};

} // namespace kv512::bench
