/*
 * Wires the main window's direct-control buttons and its motor and input views to the device
 * session. windowsCreated builds the direct controller, two monitors that poll only while their
 * view exists and is visible, and a motion recorder over the motor monitor. It then hooks each
 * view when it is made, so the view shows the last known state and staleness at once. Button
 * handlers check the link first, then show one window and hide the ones it competes with. Pollers
 * stop on link end, on a view's close and in stopViewTimers, and restart for visible views after a
 * relink.
 */
#include "app/MainControl.h"

#include "app/Main.h"
#include "app/MainLink.h"
#include "common/Dialogs.h"
#include "common/ShellModel.h"
#include "common/SystemClock.h"
#include "control/DirectControl.h"
#include "control/MotionPlot.h"
#include "control/MotionSamples.h"
#include "control/Podgladsilniki.h"
#include "control/Podgladwejscia.h"
#include "control/StatusMonitors.h"
#include "control/Sterowanie.h"
#include "control/Wyjscia.h"
#include "device/DeviceSelection.h"
#include "device/DeviceSession.h"
#include "link/UsbLink.h"
#include "program/Predkoscminimalna.h"

#include <QPushButton>

namespace kv512 {

namespace {
// Status text pushed by linkUp when no device is connected.
const QString NoLink = QStringLiteral("Brak połączenia z urządzeniem");
}

MainControl::MainControl(TFMain &main)
    : m_main(main)
    , m_clock(std::make_unique<SystemClock>())
{
}

MainControl::~MainControl() = default;

ShellModel &MainControl::shell()
{
    return m_main.shell;
}

// Every handler except PlotButtonClick begins here; on false the caller returns without touching
// the device or any window.
bool MainControl::linkUp()
{
    if (m_main.link->device().connected())
        return true;
    shell().pushStatus(NoLink);
    return false;
}

void MainControl::windowsCreated()
{
    TFMain &m = m_main;
    DeviceSession &device = m.link->device();

    m_direct = std::make_unique<DirectControl>(device, m.motorConfig);
    // The view may not exist yet, so made() is tested for null before isVisible; a hidden or
    // unmade view makes this predicate false.
    m_motors = std::make_unique<MotorMonitor>(device, m.motorConfig, *m_clock, [&m] {
        const TFPodgladSilniki *view = m.FPodgladSilniki.made();
        return view && view->isVisible();
    });
    m_io = std::make_unique<IoMonitor>(device, shell(), [&m] {
        const TFPodgladWejscia *view = m.FPodgladWejscia.made();
        return view && view->isVisible();
    });
    // The recorder is built over *m_motors, so the monitor must outlive it; the member order
    // destroys m_plot and m_recorder before m_motors.
    m_recorder = std::make_unique<MotionRecorder>(*m_motors);

    // The windows are wired when they are made; what happened before shows
    // at once.
    m.FSterowanie.whenMade([this](TFSterowanie &control) {
        control.attach(*m_direct, m_main.dialogs);
        // While the indexer runs its program the control dialog stays
        // hidden, however the buttons were hidden (a frame's running flag
        // or the start button).
        QObject::connect(&shell(), &ShellModel::controlButtonsVisibleChanged, &control, [&control](bool visible) {
            if (!visible)
                control.hide();
        });
    });
    m.FPodgladSilniki.whenMade([this](TFPodgladSilniki &motorView) {
        QObject::connect(&motorView, &TFPodgladSilniki::plotRequested, &motorView, [this] { PlotButtonClick(); });
        QObject::connect(m_motors.get(), &MotorMonitor::sampleDecoded, &motorView,
                         [&motorView](const MotorState &state) { motorView.showState(state); });
        QObject::connect(&m_motors->poller(), &ViewPoller::staleChanged, &motorView, &TFPodgladSilniki::setStale);
        QObject::connect(&motorView, &TFPodgladSilniki::closeRequested, &motorView,
                         [this] { m_motors->poller().stop(ViewPoller::StopReason::Closed); });
        // A sample decoded before the view was made is shown now, together with the current stale
        // flag, so a new view does not start blank.
        if (const std::optional<MotorState> &last = m_motors->last())
            motorView.showState(*last);
        motorView.setStale(m_motors->poller().stale());
    });
    m.FPodgladWejscia.whenMade([this](TFPodgladWejscia &ioView) {
        QObject::connect(&m_io->poller(), &ViewPoller::staleChanged, &ioView, &TFPodgladWejscia::setStale);
        QObject::connect(&ioView, &TFPodgladWejscia::closeRequested, &ioView,
                         [this] { m_io->poller().stop(ViewPoller::StopReason::Closed); });
        QObject::connect(&shell(), &ShellModel::ioLampChanged, &ioView,
                         [&ioView](int index, bool on) { ioView.setLamp(index + 1, on); });
        // The shell numbers lamps from 0 and the view from 1; for example, shell lamp 0 lights
        // view lamp 1. All IoLampCount lamps are copied once, and later changes arrive through
        // ioLampChanged.
        for (int index = 0; index < ShellModel::IoLampCount; ++index)
            ioView.setLamp(index + 1, shell().ioLamp(index));
        ioView.setStale(m_io->poller().stale());
    });
    // The link outlives this component: a close while the station shuts
    // down reaches nobody, the connection ending with m_context.
    m_context = std::make_unique<QObject>();
    QObject::connect(&device, &DeviceSession::linkEnded, m_context.get(), [this] {
        m_motors->poller().stop(ViewPoller::StopReason::LinkLost);
        m_io->poller().stop(ViewPoller::StopReason::LinkLost);
    });

    // Linked again after the device returned: the views still open poll
    // again (their values were stale meanwhile).
    QObject::connect(&m.link->selection(), &DeviceSelection::relinked, m_context.get(), [this] {
        // Only views made and visible restart; a view closed meanwhile stays stopped.
        if (const TFPodgladSilniki *motorView = m_main.FPodgladSilniki.made(); motorView && motorView->isVisible())
            m_motors->poller().start();
        if (const TFPodgladWejscia *ioView = m_main.FPodgladWejscia.made(); ioView && ioView->isVisible())
            m_io->poller().start();
    });

    m.FWyjscia.whenMade([&device](TFWyjscia &outputs) {
        QObject::connect(&outputs, &TFWyjscia::outputSwitched, &outputs, [&device](int output, bool on) {
            // Sent without testing the link: with the link down nothing goes out.
            device.setOutput(output, on);
        });
    });

    // Each of these six buttons opens the same control dialog, set up for its own ControlKind.
    const std::pair<QPushButton *, ControlKind> direct[] = {
        {m.SetModeButton, ControlKind::Mode},   {m.SetVminButton, ControlKind::Vmin},
        {m.SetVmaxButton, ControlKind::Vmax},   {m.SetAmaxButton, ControlKind::Amax},
        {m.SetVdestButton, ControlKind::Vdest}, {m.SetXdestButton, ControlKind::Xdest},
    };
    for (const auto &[button, kind] : direct)
        QObject::connect(button, &QPushButton::clicked, &m, [this, k = kind] { SetControlButtonClick(k); });
    QObject::connect(m.SetConfigButton, &QPushButton::clicked, &m, [this] { SetConfigButtonClick(); });
    QObject::connect(m.SetOutputButton, &QPushButton::clicked, &m, [this] { SetOutputButtonClick(); });
    QObject::connect(m.ViweMotorButton, &QPushButton::clicked, &m, [this] { ViweMotorButtonClick(); });
    QObject::connect(m.WiewIoButton, &QPushButton::clicked, &m, [this] { WiewIoButtonClick(); });
}

void MainControl::SetControlButtonClick(ControlKind kind)
{
    if (!linkUp())
        return;
    m_main.FSterowanie->openFor(kind);
    m_main.FSterowanie->show();
    m_main.FSterowanie->raise();
    // Windows never made are skipped through made(), so hiding them never creates them.
    if (TFParametrLiczbowy *parameters = m_main.FParametrLiczbowy.made())
        parameters->hide();
    if (TFWyjscia *outputs = m_main.FWyjscia.made())
        outputs->hide();
}

void MainControl::SetConfigButtonClick()
{
    if (!linkUp())
        return;
    if (TFWyjscia *outputs = m_main.FWyjscia.made())
        outputs->hide();
    if (TFSterowanie *control = m_main.FSterowanie.made()) {
        control->hide();
        control->hideJog();
    }
    // The outputs and control windows, and the jog, are hidden first, so only the configuration
    // panel stays in view.
    m_main.FParametrLiczbowy->openDirectConfiguration();
}

void MainControl::SetOutputButtonClick()
{
    if (!linkUp())
        return;
    // The device is asked for its current input and output state before the outputs window shows.
    m_main.link->device().queryIoState();
    m_main.FWyjscia->show();
    m_main.FWyjscia->raise();
    if (TFSterowanie *control = m_main.FSterowanie.made())
        control->hide();
    if (TFParametrLiczbowy *parameters = m_main.FParametrLiczbowy.made())
        parameters->hide();
}

void MainControl::ViweMotorButtonClick()
{
    if (!linkUp())
        return;
    m_main.FPodgladSilniki->show();
    m_main.FPodgladSilniki->raise();
    // The view is shown before polling starts, so the monitor's visibility predicate is already
    // true when it is checked.
    m_motors->poller().start();
}

void MainControl::PlotButtonClick()
{
    // The plot is made on the first click only and reused after that. On failure the error is
    // shown and m_plot stays null, so the next click tries again. No link check is needed, because
    // the plot draws from recorded samples.
    if (!m_plot) {
        QString error;
        m_plot = makeMotionPlot(*m_recorder, m_main.dialogs, nullptr, &error);
        if (!m_plot) {
            m_main.dialogs.message(&m_main, QStringLiteral("Wykres ruchu"), error, Dialogs::Icon::Error);
            return;
        }
    }
    QWidget *plot = m_plot->widget();
    plot->show();
    plot->raise();
    plot->activateWindow();
}

void MainControl::WiewIoButtonClick()
{
    if (!linkUp())
        return;
    m_main.FPodgladWejscia->show();
    m_main.FPodgladWejscia->raise();
    m_io->poller().start();
}

// The null checks let this run before windowsCreated, for example at exit. Disconnected is a
// different stop reason from Closed and LinkLost.
void MainControl::stopViewTimers()
{
    if (m_motors)
        m_motors->poller().stop(ViewPoller::StopReason::Disconnected);
    if (m_io)
        m_io->poller().stop(ViewPoller::StopReason::Disconnected);
}

} // namespace kv512
