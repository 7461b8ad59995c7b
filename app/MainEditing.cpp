#include "app/MainEditing.h"

#include "app/Main.h"
#include "program/EditHost.h"
#include "program/ProgramEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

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

namespace {

struct JumpControlRow
{
    QCheckBox *enable;
    QLabel *text1;
    QComboBox *line;
    QLabel *text2;
    QComboBox *edge;

    void setEnabled(bool on) const
    {
        for (QWidget *w : {static_cast<QWidget *>(text1), static_cast<QWidget *>(line), static_cast<QWidget *>(text2),
                           static_cast<QWidget *>(edge)})
            w->setEnabled(on);
    }
};

JumpControlRow jumpControlRow(TFMain &main, int input)
{
    if (input == 1)
        return {main.input_1_ex, main.input_1_text1, main.input_1_line, main.input_1_text2, main.input_1_state};
    return {main.input_2_ex, main.input_2_text1, main.input_2_line, main.input_2_text2, main.input_2_state};
}

} // namespace

void MainEditing::reloadInputJumpControls()
{
    for (int input : {1, 2}) {
        const JumpControlRow c = jumpControlRow(m_main, input);
        const InputJumpView view = m_editor->inputJumpView(input);
        // Showing the stored settings must not run the change rules, which
        // would clamp the line and zero the reserved bytes.
        const QSignalBlocker b1(c.enable), b2(c.line), b3(c.edge);
        c.enable->setChecked(view.enabled);
        c.setEnabled(view.enabled);
        c.line->setCurrentIndex(view.lineIndex);
        c.edge->setCurrentIndex(view.edgeIndex);
    }
}

void MainEditing::resetInputJumpControls()
{
    for (int input : {1, 2}) {
        const JumpControlRow c = jumpControlRow(m_main, input);
        const QSignalBlocker b(c.enable);
        c.setEnabled(false);
        c.enable->setChecked(false);
    }
}

} // namespace kv512
