#include "app/MainFiles.h"

#include "app/Main.h"
#include "app/MainEditing.h"
#include "files/FileCommands.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace kv512 {

class MainFiles::Host : public FileCommandsHost
{
public:
    explicit Host(TFMain &main) : m_main(main) {}

    QWidget *dialogParent() const override { return &m_main; }
    void setTitleText(const QString &text) override { m_main.FormCaption->setText(text); }
    void pushStatus(const QString &text) override { m_main.PushStatus(text); }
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

MainFiles::MainFiles(TFMain &main)
    : m_main(main)
    , m_host(std::make_unique<Host>(main))
    , m_commands(std::make_unique<FileCommands>(main.buffer, main.dialogs, *m_host))
{
}

MainFiles::~MainFiles() = default;

void MainFiles::windowsCreated()
{
}

bool TFMain::saveForExit()
{
    return files->commands().save();
}

} // namespace kv512
