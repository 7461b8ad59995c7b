#include "app/MainEditing.h"

#include "app/Main.h"
#include "program/EditHost.h"
#include "program/ProgramEditor.h"

#include <QCheckBox>

namespace kv512 {

class MainEditing::Host : public EditHost
{
public:
    explicit Host(TFMain &main) : m_main(main) {}

    std::array<bool, 3> motorSelection() const override
    {
        return {m_main.m1_ch->isChecked(), m_main.m2_ch->isChecked(), m_main.m3_ch->isChecked()};
    }
    void pushStatus(const QString &text) override { m_main.PushStatus(text); }
    void printProgram() override { m_main.PrintProgram(); }
    void refreshMotorLabels() override { m_main.PrintMotorLabels(); }
    void reloadInputJumps() override { m_main.editing->reloadInputJumpControls(); }
    Dialogs &dialogs() override { return m_main.dialogs; }
    QWidget *dialogParent() override { return &m_main; }

private:
    TFMain &m_main;
};

MainEditing::MainEditing(TFMain &main)
    : m_main(main)
    , m_host(std::make_unique<Host>(main))
    , m_editor(std::make_unique<ProgramEditor>(main.buffer, main.edit, main.motorConfig, *m_host))
{
}

MainEditing::~MainEditing() = default;

void MainEditing::windowsCreated()
{
}

void MainEditing::reloadInputJumpControls()
{
}

void MainEditing::resetInputJumpControls()
{
}

} // namespace kv512
