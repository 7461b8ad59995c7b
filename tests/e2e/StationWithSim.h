#pragma once

#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "app/Main.h"
#include "app/MainLink.h"
#include "app/Station.h"
#include "link/UsbLink.h"

#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/prctl.h>

namespace kv512::test {

// Waits are generous: the machine may be busy with other builds and tests.
constexpr int Patience = 30000;

// The whole station and the real kv512-sim, each in its own process: the
// simulator with a private runtime folder (its announcement) and state
// folder (its EEPROM), the station looking for devices in that same
// runtime folder, so that "Połącz" finds it as an operator's would.
class StationWithSim
{
public:
    StationWithSim() : m_savedRuntime(qgetenv("XDG_RUNTIME_DIR")) {}
    ~StationWithSim() { stop(); }

    // `prepareState` may put an EEPROM into the state folder before the
    // simulator starts.
    void start(const QStringList &simArgs = {}, const std::function<void(const QString &)> &prepareState = {})
    {
        sim = std::make_unique<SimProcess>();
        QVERIFY(sim->runtime.isValid());
        QVERIFY(sim->state.isValid());
        if (prepareState)
            prepareState(sim->stateDir());
        // Should the test process die outright, the simulator goes with it.
        sim->process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        QVERIFY2(sim->start(simArgs), qPrintable(sim->process.errorString()));
        QVERIFY2(!sim->waitForAnnouncement({}, Patience).isEmpty(), "the simulator did not announce itself");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sim->runtime.path()));

        dialogs = ScriptedDialogs{};
        station = std::make_unique<Station>(dialogs);
        main().show();
    }

    void startConnected(const QStringList &simArgs = {})
    {
        start(simArgs);
        if (!station)
            return;
        main().ConnectButton->click();
        QVERIFY(usb().connected());
    }

    // The station first (it closes its end), then the simulator, whatever
    // the test left it doing.
    void stop()
    {
        station.reset();
        if (sim) {
            sim->stop(SIGTERM);
            sim.reset();
        }
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    TFMain &main() { return station->main(); }
    UsbLink &usb() { return station->main().link->usb(); }

    std::unique_ptr<SimProcess> sim;
    ScriptedDialogs dialogs;
    std::unique_ptr<Station> station;

private:
    QByteArray m_savedRuntime;
};

} // namespace kv512::test
