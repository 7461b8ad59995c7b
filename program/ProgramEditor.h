#pragma once

#include "program/CommandRecord.h"
#include "protocol/BigEndian.h"
#include "program/EditState.h"
#include "program/MotorConfig.h"
#include "program/ProgramBuffer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kv512 {

class EditHost;
class ShellModel;

// Parameter bytes to write into a record; bytes not named keep what the slot
// held before.
struct RecordParams
{
    std::array<std::uint8_t, 8> p{};
    std::uint8_t mask = 0; // bit n-1 set: p(n) is written

    RecordParams &set(int n, std::uint8_t value)
    {
        p[static_cast<std::size_t>(n - 1)] = value;
        mask |= std::uint8_t(1u << (n - 1));
        return *this;
    }
    RecordParams &valueA(std::int32_t v) { return setBig(1, v); }
    RecordParams &valueB(std::int32_t v) { return setBig(5, v); }

private:
    RecordParams &setBig(int first, std::int32_t v)
    {
        std::uint8_t b[4];
        be::put32(b, static_cast<std::uint32_t>(v));
        for (int i = 0; i < 4; ++i)
            set(first + i, b[i]);
        return *this;
    }
};

// What an input-jump setting's controls show.
struct InputJumpView
{
    bool enabled = false;
    int lineIndex = -1; // item of the line list, -1 = none selected
    int edgeIndex = 0;
};

// The editing rules of the program: where records go, which commands are
// allowed, jump renumbering, deletion and moves, the input-jump settings.
// Works on state owned by the main window; talks to it through EditHost and
// reports to the shell model.
class ProgramEditor
{
public:
    static inline const QString CapacityMessage = QStringLiteral("Przekroczono licznik programu");
    static inline const QString DeleteCaption = QStringLiteral("Usuwanie linii");
    static QString deleteQuestion();

    enum class CommandKind { PerMotor, Controller };
    static CommandKind kindOf(int command);
    // Commands added at once, without a panel: end, brake, stop, wait_motor, clear_motor.
    static bool isImmediate(int command);

    enum class Outcome {
        Nothing,   // nothing to do (no motor ticked, empty line...)
        OpenPanel, // the caller opens the panel of pendingCommand
        Added,     // records were added and the listing rebuilt
        Refused,   // the program is full; the capacity message was shown
    };

    ProgramEditor(ProgramBuffer &buffer, EditState &state, MotorConfigs &motors, EditHost &host, ShellModel &shell);

    ProgramBuffer &buffer() { return m_buffer; }
    EditState &state() { return m_state; }
    MotorConfigs &motors() { return m_motors; }
    EditHost &host() { return m_host; }
    ShellModel &shell() { return m_shell; }

    // A command button: Append mode, pendingCommand = command.
    Outcome commandButton(int command);
    // An item of the "Wstaw zdarzenie" submenu: Insert mode at caretLine.
    Outcome insertMenuItem(int command, int caretLine);
    // "Edytuj zdarzenie" or a double press: Edit mode at caretLine. Returns
    // OpenPanel (pendingCommand names the panel, type 15 -> 21) or Nothing.
    Outcome beginEdit(int caretLine);

    // Capacity rule for opening a panel or adding an immediate command (always
    // passes in Edit mode); shows the capacity message when it fails.
    bool checkCapacity(int command);
    // Capacity rule of the outputs panel at confirmation.
    bool checkOutputCapacity(int outputs);
    int selectedMotorCount() const;

    // In Edit mode: the record at selectedLine is still one of the kind the
    // open panel edits (pendingCommand).
    bool editTargetMatches() const;
    // The open panel writes at selectedLine (Edit and Insert modes), so it
    // closes when an undo or redo changes what stands there.
    bool panelTiedToLine() const { return m_state.mode == EditMode::Edit || m_state.mode == EditMode::Insert; }

    // Append or insert one record (per EditMode), or in Edit mode overwrite
    // the parameter bytes of the record at selectedLine (only when
    // editTargetMatches()).
    void writeRecord(std::uint8_t type, std::uint8_t motor, const RecordParams &params);
    // The same for each given motor in order 1, 2, 3.
    void writePerMotor(std::uint8_t type, const std::array<bool, 3> &motors, const RecordParams &params);

    // Jump targets and the input-jump lines follow a record inserted at the
    // 1-based line `line` (shift +1) or removed at the 0-based line `line`
    // (shift -1).
    void renumberJumps(int line, int shift);

    // "Usuń zdarzenie" / Delete key. Returns true when a line was removed.
    bool deleteLine(int caretLine);
    // Returns the line to select afterwards, or nothing when no move happened.
    std::optional<int> moveUp(int caretLine);
    std::optional<int> moveDown(int caretLine);

    // A mouse press on the listing at caretLine: selectedLine = caretLine.
    // Returns true when it is the second press within LastClickTimer's
    // 200 ms (the caller then runs Edit on the line). The caller (re)starts
    // LastClickTimer after every press.
    bool linePressed(int caretLine);
    // LastClickTimer ran out: the next press is a first press again.
    void lastClickTimerExpired() { m_doubleClickArmed = false; }

    // Input-jump settings, input n = 1, 2.
    void inputEnableClicked(int n, bool ticked);
    // Returns the line-list item to select (-1 = none).
    int inputLineChosen(int n, int itemIndex);
    void inputEdgeChosen(int n, int itemIndex);
    InputJumpView inputJumpView(int n) const;

private:
    Outcome addImmediate(int command);
    void refuse();

    ProgramBuffer &m_buffer;
    EditState &m_state;
    MotorConfigs &m_motors;
    EditHost &m_host;
    ShellModel &m_shell;
    bool m_doubleClickArmed = false;
};

} // namespace kv512
