/*
 * Builds the firmware side of the main window: the clock and the USB log and about models at
 * construction, then, in windowsCreated, DeviceMessages and FirmwareUpdate on the link's
 * DeviceSession, which must therefore exist by then. The nested Window lends the transfer window's
 * KompilacjaModel to FirmwareUpdate as its progress window. Every connect in windowsCreated uses
 * m_context as receiver, so destroying it cuts them all at once, and the log, about and password
 * windows are wired whenever they are made.
 */
#include "app/MainFirmware.h"

#include "app/Main.h"
#include "app/MainLink.h"
#include "common/ShellModel.h"
#include "common/SystemClock.h"
#include "control/DeviceMessages.h"
#include "control/FirmwareUpdate.h"
#include "control/FormSkin.h"
#include "control/Haslo.h"
#include "control/Info.h"
#include "control/Log.h"
#include "device/DeviceSession.h"
#include "link/UsbLink.h"
#include "transfer/Kompilacja.h"

#include <QCoreApplication>
#include <QPushButton>

namespace kv512 {

// The transfer window as the update borrows it.
class MainFirmware::Window : public FirmwareWindow
{
public:
    explicit Window(TFMain &main) : m_main(main) {}

    KompilacjaModel *model() { return &m_main.transferModel; }

    // Readies the transfer window as a plain progress display: bar at 0 of barMaximum, verify,
    // download and stop withheld, closing allowed, then shown.
    void prepare(const QString &caption, int barMaximum) override
    {
        KompilacjaModel *m = model();
        if (!m)
            return;
        m->setCaption(caption);
        m->setVerifyOffered(false);
        m->setBarRange(barMaximum);
        m->setBarPosition(0);
        m->setDownloadAvailable(false);
        m->setStopAvailable(false);
        m->setCloseAllowed(true);
        m->present();
    }
    void clearLog() override
    {
        if (KompilacjaModel *m = model())
            m->clearLog();
    }
    // Verdict lines are written in blue and other lines in black; appendError uses red.
    void appendLine(const QString &text, bool verdict) override
    {
        if (KompilacjaModel *m = model())
            m->appendLine(text, verdict ? LogColour::Blue : LogColour::Black);
    }
    void appendError(const QString &text) override
    {
        if (KompilacjaModel *m = model())
            m->appendLine(text, LogColour::Red);
    }
    void setBarPosition(int position) override
    {
        if (KompilacjaModel *m = model())
            m->setBarPosition(position);
    }
    int barMaximum() const override { return m_main.transferModel.barMaximum(); }
    void present() override
    {
        if (KompilacjaModel *m = model())
            m->present();
    }

private:
    TFMain &m_main;
};

MainFirmware::MainFirmware(TFMain &main)
    : m_main(main)
    , m_clock(std::make_unique<SystemClock>())
    , m_log(std::make_unique<UsbLogModel>())
    , m_about(std::make_unique<AboutModel>())
    , m_window(std::make_unique<Window>(main))
{
}

// m_context goes first, so no connection can still call into the update or the messages being
// freed; the log and about windows are then detached from the models this object owns, which are
// destroyed after this body while those windows may remain.
MainFirmware::~MainFirmware()
{
    m_context.reset();
    m_update.reset();
    m_messages.reset();
    if (TFLog *log = m_main.FLog.made())
        log->setModel(nullptr);
    if (TFInfo *info = m_main.FInfo.made())
        info->setModel(nullptr);
}

ShellModel &MainFirmware::shell()
{
    return m_main.shell;
}

void MainFirmware::windowsCreated()
{
    DeviceSession &device = m_main.link->device();
    m_messages = std::make_unique<DeviceMessages>(device, shell(), *m_clock, *m_log, *m_about);
    // FirmwareUpdate calls this to let pending events other than user input be handled, so the
    // window keeps repainting while the operator cannot click into it.
    m_update = std::make_unique<FirmwareUpdate>(device, shell(), m_main.dialogs, *m_clock, *m_window, [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });

    m_context = std::make_unique<QObject>();
    QObject *context = m_context.get();
    DeviceMessages *messages = m_messages.get();
    FirmwareUpdate *update = m_update.get();

    // The log and the about window show what their models gathered since
    // the start, whenever they are made.
    m_main.FLog.whenMade([this](TFLog &log) { log.setModel(m_log.get()); });
    // The log opens only when ViewUsbButtonClick returns true; a window already visible is not
    // re-centred on the main window, so it stays where the operator put it.
    QObject::connect(m_main.ViewUsbButton, &QPushButton::clicked, context, [this, messages] {
        if (!messages->ViewUsbButtonClick())
            return;
        TFLog *log = m_main.FLog.get();
        if (!log)
            return;
        if (!log->isVisible())
            centreWindow(log, &m_main);
        log->show();
        log->raise();
    });
    m_main.FInfo.whenMade([this](TFInfo &info) { info.setModel(m_about.get()); });
    QObject::connect(m_main.InfoButton, &QPushButton::clicked, context, [this, messages] {
        messages->InfoButtonClick();
        TFInfo *info = m_main.FInfo.get();
        if (!info)
            return;
        // Centred without the main window as reference, unlike the log.
        if (!info->isVisible())
            centreWindow(info);
        info->show();
        info->raise();
    });
    QObject::connect(m_main.SpeedButton1, &QPushButton::clicked, context,
                     [messages] { messages->ResetButtonClick(); });
    // After an accepted SpeedButton2Click the password window is shown emptied.
    QObject::connect(m_main.SpeedButton2, &QPushButton::clicked, context, [this, update] {
        if (!update->SpeedButton2Click())
            return;
        if (TFPass *pass = m_main.FPass.get())
            pass->showEmptied();
    });
    // Hooked when the password window is made: an accepted password hides it, and a refused one
    // shows the refusal and keeps it open.
    m_main.FPass.whenMade([this, update](TFPass &pass) {
        QObject::connect(&pass, &TFPass::passwordSubmitted, m_context.get(), [update, &pass](const QString &typed) {
            if (update->passwordEntered(typed))
                pass.hide();
            else
                pass.showRefused();
        });
    });
    // Only the hiding of the transfer window is reported to the update.
    QObject::connect(&m_main.transferModel, &KompilacjaModel::shownChanged, m_context.get(), [update](bool shown) {
        if (!shown)
            update->transferWindowClosed();
    });

    QObject::connect(&m_main.link->device(), &DeviceSession::linkEnded, context, [update] { update->linkLost(); });
}

} // namespace kv512
