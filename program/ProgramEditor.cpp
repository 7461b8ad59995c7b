/*
 * Applies the program's editing rules to the buffer and edit state owned by the main window. The
 * entry points set EditMode and pendingCommand and check capacity. Then they either add an
 * immediate command at once or return OpenPanel, and the panel later writes through writeRecord or
 * writePerMotor, which dispatch on the mode. Insertions and deletions renumber jump targets and
 * input-jump lines so they keep pointing at the same commands, and a change to the listing ends
 * with the host's printProgram. Jump targets and input-jump lines are 1-based record numbers.
 */
#include "program/ProgramEditor.h"

#include "common/Dialogs.h"
#include "common/ShellModel.h"
#include "program/EditHost.h"

#include <algorithm>

namespace kv512 {

QString ProgramEditor::deleteQuestion()
{
    return QStringLiteral("Próbujesz usunąć linię do której odwołują się komend skoku.")
         + QChar(10) + QChar(13) + QStringLiteral(" Czy chcesz kontynuować?");
}

ProgramEditor::CommandKind ProgramEditor::kindOf(int command)
{
    // The nine commands listed are written once per ticked motor; every other number, including
    // unknown ones, counts as a controller command.
    switch (command) {
    case CmdVmin:
    case CmdVmax:
    case CmdVdest:
    case CmdAmax:
    case CmdGoTo:
    case CmdHome:
    case CmdBrake:
    case CmdStop:
    case CmdDriver:
        return CommandKind::PerMotor;
    default:
        return CommandKind::Controller;
    }
}

bool ProgramEditor::isImmediate(int command)
{
    return command == CmdEnd || command == CmdBrake || command == CmdStop || command == CmdWaitMotor
        || command == CmdClearMotor;
}

ProgramEditor::ProgramEditor(ProgramBuffer &buffer, EditState &state, MotorConfigs &motors, EditHost &host, ShellModel &shell)
    : m_buffer(buffer), m_state(state), m_motors(motors), m_host(host), m_shell(shell)
{
}

int ProgramEditor::selectedMotorCount() const
{
    const auto motors = m_host.motorSelection();
    return int(std::count(motors.begin(), motors.end(), true));
}

void ProgramEditor::refuse()
{
    m_shell.pushStatus(CapacityMessage);
}

bool ProgramEditor::checkCapacity(int command)
{
    // Edit overwrites an existing record and adds none, so it never runs into the limit.
    if (m_state.mode == EditMode::Edit)
        return true;
    // wait_motor and clear_motor add one record but are counted like the
    // per-motor commands, by their ticked motors.
    const bool byMotors = kindOf(command) == CommandKind::PerMotor || command == CmdWaitMotor
                       || command == CmdClearMotor;
    // Per motor the rule is selected + count < 1000: with count 997, two ticked motors fit (999)
    // and three do not (1000). A controller command fits while count < 999.
    const bool fits = byMotors ? m_buffer.canAddPerMotor(selectedMotorCount()) : m_buffer.canAddController();
    if (!fits)
        refuse();
    return fits;
}

bool ProgramEditor::checkOutputCapacity(int outputs)
{
    if (m_state.mode == EditMode::Edit)
        return true;
    const bool fits = m_buffer.canAddOutputs(outputs);
    if (!fits)
        refuse();
    return fits;
}

ProgramEditor::Outcome ProgramEditor::commandButton(int command)
{
    m_state.mode = EditMode::Append;
    m_state.pendingCommand = command;
    // Only per-motor commands need a ticked motor here; wait_motor and clear_motor go on to
    // addImmediate, which writes nothing when no motor is ticked.
    if (kindOf(command) == CommandKind::PerMotor && selectedMotorCount() == 0)
        return Outcome::Nothing;
    if (isImmediate(command))
        return addImmediate(command);
    return checkCapacity(command) ? Outcome::OpenPanel : Outcome::Refused;
}

ProgramEditor::Outcome ProgramEditor::insertMenuItem(int command, int caretLine)
{
    m_state.mode = EditMode::Insert;
    m_state.pendingCommand = command;
    // writeRecord clamps this line later, so a caret below the listing inserts at the end.
    m_state.selectedLine = caretLine;
    if (isImmediate(command))
        return addImmediate(command);
    // The driver panel needs a motor to fill its fields from; the other
    // panels open anyway (confirming then adds nothing).
    if (command == CmdDriver && selectedMotorCount() == 0)
        return Outcome::Nothing;
    return checkCapacity(command) ? Outcome::OpenPanel : Outcome::Refused;
}

ProgramEditor::Outcome ProgramEditor::addImmediate(int command)
{
    if (!checkCapacity(command))
        return Outcome::Refused;
    const auto motors = m_host.motorSelection();
    switch (command) {
    case CmdBrake:
    case CmdStop:
        // One record per ticked motor, in motor order; in Insert mode each lands after the one
        // before it, because writeRecord advances selectedLine.
        writePerMotor(std::uint8_t(command), motors, RecordParams{});
        break;
    case CmdEnd:
        writeRecord(CmdEnd, ControllerMotor, RecordParams{});
        break;
    case CmdWaitMotor:
    case CmdClearMotor:
        if (motors[0] || motors[1] || motors[2]) {
            RecordParams params;
            // Parameters 1 to 3 carry a 0 or 1 flag for motors 1 to 3 in one controller record.
            params.set(1, motors[0] ? 1 : 0).set(2, motors[1] ? 1 : 0).set(3, motors[2] ? 1 : 0);
            writeRecord(std::uint8_t(command), ControllerMotor, params);
        }
        break;
    default:
        return Outcome::Nothing;
    }
    m_host.printProgram();
    return Outcome::Added;
}

ProgramEditor::Outcome ProgramEditor::beginEdit(int caretLine)
{
    // The empty line below the last command holds no command to edit.
    if (caretLine < 0 || caretLine >= m_buffer.commandCount())
        return Outcome::Nothing;
    const int type = m_buffer.record(caretLine).type();
    if (type == CmdEnd || type == CmdBrake || type == CmdStop)
        return Outcome::Nothing;
    // Refuses numbers outside the command range and the panel-only one-output id, which no record
    // carries.
    if (type < CmdVmin || type > CmdClearMotor || type == CmdEditOneOutput)
        return Outcome::Nothing;
    m_state.mode = EditMode::Edit;
    m_state.selectedLine = caretLine;
    // A set_out record opens the one-output panel; editTargetMatches maps that id back.
    m_state.pendingCommand = type == CmdSetOut ? int(CmdEditOneOutput) : type;
    return Outcome::OpenPanel;
}

bool ProgramEditor::editTargetMatches() const
{
    // The dialog stays usable beside the listing: a press on another line
    // moves selectedLine, and lines may be deleted meanwhile. Parameters of
    // one command kind are never written over a record of another.
    if (m_state.selectedLine < 0 || m_state.selectedLine >= m_buffer.commandCount())
        return false;
    const int type = m_buffer.byteAt(m_state.selectedLine, 0);
    const int expected = m_state.pendingCommand == CmdEditOneOutput ? int(CmdSetOut) : m_state.pendingCommand;
    return type == expected;
}

void ProgramEditor::writeRecord(std::uint8_t type, std::uint8_t motor, const RecordParams &params)
{
    auto writeParams = [&](int index) {
        for (int n = 1; n <= 8; ++n) {
            // Bit n-1 of the mask selects p(n), written to byte P1+n-1. valueA sets bits 0 to 3,
            // so it writes P1 to P1+3 in big-endian order.
            if (params.mask & (1u << (n - 1)))
                m_buffer.setByteAt(index, recordfield::P1 + n - 1, params.p[std::size_t(n - 1)]);
        }
    };

    switch (m_state.mode) {
    case EditMode::Append: {
        const int index = m_buffer.appendRecord(type, motor);
        writeParams(index);
        // The count grows only after the parameters are in the slot.
        m_buffer.commitAppend();
        break;
    }
    case EditMode::Insert: {
        const int line = std::clamp(m_state.selectedLine, 0, m_buffer.commandCount());
        m_buffer.insertRecordAt(line, type, motor);
        writeParams(line);
        // The next confirm inserts after the new record. line + 1 is that record's 1-based number,
        // so renumbering shifts every target at or past it, e.g. inserting at index 2 of 5 records
        // turns target 3 into 4 and target 5 into 6, and leaves target 2.
        m_state.selectedLine = line + 1;
        renumberJumps(m_state.selectedLine, +1);
        break;
    }
    case EditMode::Edit:
        if (editTargetMatches())
            writeParams(m_state.selectedLine);
        break;
    // Direct configuration of the motors writes nothing to the program.
    case EditMode::DirectConfig:
        break;
    }
}

void ProgramEditor::writePerMotor(std::uint8_t type, const std::array<bool, 3> &motors, const RecordParams &params)
{
    if (m_state.mode == EditMode::Edit) {
        // Edit writes only parameter bytes at selectedLine, so the motor byte passed is not used
        // and one call suffices.
        writeRecord(type, 0, params);
        return;
    }
    for (int m = 0; m < 3; ++m) {
        if (motors[std::size_t(m)])
            writeRecord(type, std::uint8_t(m + 1), params);
    }
}

void ProgramEditor::renumberJumps(int line, int shift)
{
    // After an insertion (shift +1) the targets line ... count - 1 move one
    // down; after a deletion (shift -1) those beyond the removed line move
    // one up, never below line 1.
    const int count = m_buffer.commandCount();
    // count is taken after the insertion or removal. On deletion at index 2, targets 3 and up drop
    // by one, so 4 becomes 3 and a target on the removed record itself (3) becomes 2; target 1
    // never moves.
    const auto follows = [&](std::int32_t t) { return shift > 0 ? t >= line && t < count : t > line && t > 1; };
    bool inputsChanged = false;
    for (int k = 1; k <= 2; ++k) {
        InputJumpSetting setting = m_buffer.inputJump(k);
        const int t = setting.line();
        // Disabled input-jump settings keep their line as it stands.
        if (setting.enabled() && follows(t)) {
            setting.setLine(t + shift);
            m_buffer.setInputJump(k, setting);
            inputsChanged = true;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!isJumpType(m_buffer.byteAt(i, 0)))
            continue;
        const std::int32_t t = m_buffer.readValueA(i);
        if (follows(t))
            m_buffer.writeValueA(i, t + shift);
    }
    // The host reloads its input-jump controls only when a line changed.
    if (inputsChanged)
        m_host.reloadInputJumps();
}

bool ProgramEditor::deleteLine(int caretLine)
{
    const int count = m_buffer.commandCount();
    if (count == 0)
        return false;
    // The caret on the empty line below the listing deletes the last command.
    const int a = std::clamp(caretLine, 0, count - 1);
    bool targeted = false;
    for (int i = 0; i < count && !targeted; ++i)
        targeted = isJumpType(m_buffer.byteAt(i, 0)) && m_buffer.readValueA(i) == a + 1;
    // The question appears only when some jump targets the line; answering No keeps everything.
    if (targeted
        && !m_host.dialogs().askYesNo(m_host.dialogParent(), DeleteCaption, deleteQuestion(),
                                      Dialogs::Icon::Exclamation))
        return false;
    // Removal comes first so renumbering sees the reduced count.
    m_buffer.removeRecordAt(a);
    renumberJumps(a, -1);
    m_host.printProgram();
    return true;
}

std::optional<int> ProgramEditor::moveUp(int caretLine)
{
    if (caretLine <= 0 || caretLine >= m_buffer.commandCount())
        return std::nullopt;
    // Moves do not renumber: jump targets keep their numbers while the records change places.
    m_buffer.swapRecords(caretLine - 1, caretLine);
    m_host.printProgram();
    return caretLine - 1;
}

std::optional<int> ProgramEditor::moveDown(int caretLine)
{
    if (caretLine < 0 || caretLine + 1 >= m_buffer.commandCount())
        return std::nullopt;
    m_buffer.swapRecords(caretLine, caretLine + 1);
    m_host.printProgram();
    return caretLine + 1;
}

bool ProgramEditor::linePressed(int caretLine)
{
    m_state.selectedLine = caretLine;
    // Every press arms the flag, so while the timer runs every press after the first reports a
    // second press.
    const bool second = m_doubleClickArmed;
    m_doubleClickArmed = true;
    return second;
}

void ProgramEditor::inputEnableClicked(int n, bool ticked)
{
    InputJumpSetting setting = m_buffer.inputJump(n);
    setting.setEnabled(ticked);
    m_buffer.setInputJump(n, setting);
    // Any change to one input clears the reserved part of both settings.
    for (int k = 1; k <= 2; ++k) {
        InputJumpSetting s = m_buffer.inputJump(k);
        s.clearReserved();
        m_buffer.setInputJump(k, s);
    }
}

int ProgramEditor::inputLineChosen(int n, int itemIndex)
{
    const int count = m_buffer.commandCount();
    int chosen = itemIndex;
    if (chosen + 1 > count)
        chosen = count - 1;
    if (chosen < -1)
        chosen = -1;
    for (int k = 1; k <= 2; ++k) {
        InputJumpSetting s = m_buffer.inputJump(k);
        if (k == n)
            s.setLine(chosen + 1);
        s.clearReserved();
        m_buffer.setInputJump(k, s);
    }
    return chosen;
}

void ProgramEditor::inputEdgeChosen(int n, int itemIndex)
{
    InputJumpSetting setting = m_buffer.inputJump(n);
    // Only edges 0 and 1 exist; other items are clamped.
    setting.setEdge(std::clamp(itemIndex, 0, 1));
    m_buffer.setInputJump(n, setting);
}

InputJumpView ProgramEditor::inputJumpView(int n) const
{
    const InputJumpSetting &setting = m_buffer.inputJump(n);
    InputJumpView view;
    view.enabled = setting.enabled();
    const int line = setting.line();
    // A line outside 1 to 999, including 0, shows as no selection.
    view.lineIndex = (line >= 1 && line <= ProgramBuffer::Capacity) ? line - 1 : -1;
    view.edgeIndex = setting.edge() == 1 ? 1 : 0;
    return view;
}

} // namespace kv512
