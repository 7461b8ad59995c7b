#include "app/MainTransfer.h"

#include "app/Main.h"
#include "app/MainEditing.h"
#include "app/MainFiles.h"
#include "app/MainLink.h"
#include "common/SystemClock.h"
#include "device/DeviceSession.h"
#include "files/FileCommands.h"
#include "link/UsbLink.h"
#include "transfer/Compiler.h"
#include "transfer/Kompilacja.h"
#include "transfer/ProgramTransfer.h"
#include "transfer/TransferReplies.h"
#include "transfer/TransferPorts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace kv512 {

class MainTransfer::Host : public TransferHost
{
public:
    explicit Host(TFMain &main) : m_main(main) {}

    ProgramBuffer &programBuffer() override { return m_main.buffer; }
    // Reading a program starts with New and its save question.
    bool askSaveAndClear() override
    {
        if (!m_main.files->commands().newProgram())
            return false;
        m_main.editing->restartHistory();
        return true;
    }
    void reloadInputJumpControls() override { m_main.editing->reloadInputJumpControls(); }
    // Shows the program read from the indexer, where a fresh history starts.
    void printProgram() override
    {
        m_main.editing->restartHistory();
        m_main.PrintProgram();
    }

private:
    TFMain &m_main;
};

// The link's 100 ms Timer counts the tenths of a transfer.
class MainTransfer::Tenths : public TenthsTimer
{
public:
    explicit Tenths(UsbLink &link) : m_link(link) {}
    void start() override { m_link.startElapsedCount(); }
    void stop() override { m_link.stopElapsedCount(); }
    quint32 elapsedTenths() const override { return m_link.elapsedTenths(); }

private:
    UsbLink &m_link;
};

MainTransfer::MainTransfer(TFMain &main)
    : m_main(main)
    , m_clock(std::make_unique<SystemClock>())
    , m_host(std::make_unique<Host>(main))
    , m_tenths(std::make_unique<Tenths>(main.link->usb()))
{
}

MainTransfer::~MainTransfer()
{
    // The replies and the link's end stop with the context, before the
    // transfer goes.
    m_context.reset();
    if (TFKompilacja *window = m_main.FKompilacja.made(); m_transfer && window)
        window->setTransfer(nullptr);
}

void MainTransfer::windowsCreated()
{
    // The transfer reports in the window's model; the window, made when
    // first shown, acts on the transfer.
    m_transfer = std::make_unique<ProgramTransfer>(*m_host, m_main.shell, m_main.link->device(), m_main.transferModel,
                                                   *m_tenths, *m_clock);
    ProgramTransfer *t = m_transfer.get();
    m_main.FKompilacja.whenMade([t](TFKompilacja &window) { window.setTransfer(t); });

    m_context = std::make_unique<QObject>();
    QObject *context = m_context.get();
    QObject::connect(m_main.WriteProgramButton, &QPushButton::clicked, context, [this, t] {
        InputJumpControls controls;
        controls.input1Enabled = m_main.input_1_ex->isChecked();
        controls.input1LineItem = m_main.input_1_line->currentIndex();
        controls.input2Enabled = m_main.input_2_ex->isChecked();
        controls.input2LineItem = m_main.input_2_line->currentIndex();
        t->compile(controls);
    });
    QObject::connect(m_main.ReadProgramButton, &QPushButton::clicked, context, [t] { t->startRead(); });
    QObject::connect(m_main.PlayProgramButton, &QPushButton::clicked, context, [t] { t->playProgram(); });
    QObject::connect(m_main.StopProgramButton, &QPushButton::clicked, context, [t] { t->stopProgram(); });

    routeTransferReplies(m_main.link->device(), *t, context);
    QObject::connect(&m_main.link->device(), &DeviceSession::linkEnded, context, [t] { t->linkLost(); });
}

} // namespace kv512
