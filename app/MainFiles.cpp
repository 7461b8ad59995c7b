/*
 * Connects the main window's New, Open, Save, Save as and Print buttons to a FileCommands object,
 * which reaches the window only through the nested Host: title, command counter, program bar,
 * listing and the editing component's jump controls. New, Open and opening a given path restart
 * the editing history only when the command returns true. Print takes the listing's lines as
 * ProgramView holds them, and TFMain's exit save goes through the same FileCommands.
 */
#include "app/MainFiles.h"

#include "app/Main.h"
#include "app/MainEditing.h"
#include "files/FileCommands.h"
#include "files/ListingPrint.h"
#include "files/Printing.h"

#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace kv512 {

// Forwards each FileCommandsHost call to one widget or component of TFMain, so FileCommands never
// touches the window itself.
class MainFiles::Host : public FileCommandsHost
{
public:
    explicit Host(TFMain &main) : m_main(main) {}

    QWidget *dialogParent() const override { return &m_main; }
    void setTitleText(const QString &text) override { m_main.FormCaption->setText(text); }
    void setCounterText(const QString &text) override { m_main.comand_counter->setText(text); }
    void setProgramBarValue(int value) override { m_main.ProgramBar->setValue(value); }
    void clearListing() override { m_main.ProgramView->clear(); }
    void resetInputJumpControls() override { m_main.editing->resetInputJumpControls(); }
    void reloadInputJumpControls() override { m_main.editing->reloadInputJumpControls(); }
    void printProgram() override { m_main.PrintProgram(); }
    // Every command has its line in the listing.
    bool listingHoldsCommand() const override { return m_main.buffer.commandCount() > 0; }

private:
    TFMain &m_main;
};

// m_host is declared, and so built, before m_commands, which keeps a reference to it; in the
// reverse order of destruction the receiver goes first, ending the button connections before the
// commands and the host are freed.
MainFiles::MainFiles(TFMain &main)
    : m_main(main)
    , m_host(std::make_unique<Host>(main))
    , m_commands(std::make_unique<FileCommands>(main.buffer, main.dialogs, *m_host, main.shell))
    , m_receiver(std::make_unique<QObject>())
{
    // The file buttons act on the main window alone, so they work as soon as
    // it exists.
    QObject *r = m_receiver.get();
    QObject::connect(main.NewButton, &QPushButton::clicked, r, [this] { NewButtonClick(); });
    QObject::connect(main.OpenButton, &QPushButton::clicked, r, [this] { OpenButtonClick(); });
    QObject::connect(main.SaveButton, &QPushButton::clicked, r, [this] { SaveButtonClick(); });
    QObject::connect(main.SaveAsButton, &QPushButton::clicked, r, [this] { SaveAsButtonClick(); });
    QObject::connect(main.PrintButton, &QPushButton::clicked, r, [this] { PrintButtonClick(); });
}

MainFiles::~MainFiles() = default;

void MainFiles::windowsCreated()
{
}

void MainFiles::NewButtonClick()
{
    // On a false result the editing history is left as it was.
    if (m_commands->newProgram())
        m_main.editing->restartHistory();
}

void MainFiles::OpenButtonClick()
{
    if (m_commands->open())
        m_main.editing->restartHistory();
}

void MainFiles::openFile(const QString &path)
{
    if (m_commands->openFile(path))
        m_main.editing->restartHistory();
}

void MainFiles::SaveButtonClick()
{
    m_commands->save();
}

void MainFiles::SaveAsButtonClick()
{
    m_commands->saveAs();
}

void MainFiles::PrintButtonClick()
{
    const QStringList lines = ListingPrint::linesOf(m_main.ProgramView->toPlainText());
    QString error;
    // A false Printing stops here: printing()'s error text goes to a dialog and PrintFailedMessage
    // to the status line.
    const Printing printout = printing(&error);
    if (!printout) {
        m_main.dialogs.message(&m_main, QStringLiteral("Drukuj"), error, Dialogs::Icon::Error);
        m_main.shell.pushStatus(QString::fromUtf8(PrintFailedMessage));
        return;
    }
    // Only the Failed outcome sets the status; any other outcome leaves it unchanged.
    if (printout.printListing(m_main.dialogs, &m_main, lines) == PrintOutcome::Failed)
        m_main.shell.pushStatus(QString::fromUtf8(PrintFailedMessage));
}

bool TFMain::saveForExit()
{
    return files->commands().save();
}

} // namespace kv512
