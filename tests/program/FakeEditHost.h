#pragma once

#include "ScriptedDialogs.h"
#include "common/ShellModel.h"
#include "program/EditHost.h"
#include "program/EditState.h"
#include "program/MotorConfig.h"
#include "program/ProgramBuffer.h"
#include "program/ProgramEditor.h"

#include <QStringList>

namespace kv512::test {

// The main window's side of editing, recorded for the tests, with the shell
// model the editing reports to.
class FakeEditHost : public EditHost
{
public:
    ShellModel shell;
    std::array<bool, 3> motors{true, false, false};
    QString warning1;
    QString warning2;
    int printed = 0;
    int labelsRefreshed = 0;
    int inputsReloaded = 0;
    ScriptedDialogs scripted;

    FakeEditHost()
    {
        QObject::connect(&shell, &ShellModel::statusChanged, [this](const QString &first, const QString &second) {
            warning1 = first;
            warning2 = second;
        });
    }

    std::array<bool, 3> motorSelection() const override { return motors; }
    void printProgram() override { ++printed; }
    void refreshMotorLabels() override { ++labelsRefreshed; }
    void reloadInputJumps() override { ++inputsReloaded; }
    Dialogs &dialogs() override { return scripted; }
};

// What the main window owns, wired together.
struct EditFixture
{
    ProgramBuffer buffer;
    EditState state;
    MotorConfigs configs{};
    FakeEditHost host;
    ProgramEditor editor{buffer, state, configs, host, host.shell};

    // n wait_ms records whose value is their 1-based line.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            add(CmdWaitMs, ControllerMotor, i + 1);
    }
    void add(std::uint8_t type, std::uint8_t motor, std::int32_t a)
    {
        const int at = buffer.appendRecord(type, motor);
        buffer.writeValueA(at, a);
        buffer.commitAppend();
    }
};

} // namespace kv512::test
