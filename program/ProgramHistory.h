#pragma once

#include "program/ProgramBuffer.h"

#include <QUndoStack>

#include <memory>
#include <optional>

namespace kv512 {

// The undo history of the program: one step per editing change, holding the
// program as it was before and after the change (records, count, both
// input-jump settings, byte for byte). Steps share their states, so a full
// history costs about one program per step.
class ProgramHistory
{
public:
    static constexpr int MaxSteps = 1000;
    // The line a step gives back when it changed no record (input jumps).
    static constexpr int NoLine = -1;

    explicit ProgramHistory(ProgramBuffer &buffer);
    ~ProgramHistory();

    ProgramHistory(const ProgramHistory &) = delete;
    ProgramHistory &operator=(const ProgramHistory &) = delete;

    // Forgets every step: the history starts at the program as it is now
    // (New, Open, a program read from the indexer).
    void restart();
    // An editing change has ended: when the program differs from where the
    // history stands, one step is kept. Returns whether it was.
    bool recordChange();

    // Takes the last step back, or does the last undone step again. Returns
    // the 0-based line the step concerns (the first line that differs,
    // within the program as it now is; NoLine when only the input jumps
    // differ), or nothing when there was no step, or when the program was
    // changed behind the history's back (the history then starts afresh).
    std::optional<int> undo();
    std::optional<int> redo();

    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }
    int steps() const { return m_stack.count(); }
    // canUndoChanged / canRedoChanged come from here.
    QUndoStack &stack() { return m_stack; }

    // The line a change between two programs concerns: with as many lines
    // in both, the first line that differs (NoLine when none does);
    // otherwise the first line where the commands stop being the same ones,
    // apart from renumbered jump targets.
    static int firstDifference(const ProgramBuffer &a, const ProgramBuffer &b);

private:
    class Step;
    using State = std::shared_ptr<const ProgramBuffer>;

    bool inStep() const { return *m_state == m_buffer; }
    void restore(const State &state, int line);

    ProgramBuffer &m_buffer;
    State m_state; // the program where the history stands
    QUndoStack m_stack;
    int m_restoredLine = NoLine;
};

} // namespace kv512
