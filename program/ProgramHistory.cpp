/*
 * Keeps undo history as whole-program snapshots on a QUndoStack. m_state holds an immutable shared
 * copy of the last recorded buffer. recordChange snapshots the live buffer, pairs it with m_state
 * in a Step, pushes it and makes the new snapshot current, so neighbouring steps share their
 * snapshots. Undo and redo copy a snapshot back into the live buffer and return the line to
 * select; when inStep() is false they instead drop the history and start again from the current
 * buffer.
 */
#include "program/ProgramHistory.h"

#include <QUndoCommand>

#include <algorithm>
#include <utility>

namespace kv512 {

class ProgramHistory::Step : public QUndoCommand
{
public:
    Step(ProgramHistory &history, State before, State after, int line)
        : m_history(history), m_before(std::move(before)), m_after(std::move(after)), m_line(line)
    {
    }

    void undo() override { m_history.restore(m_before, m_line); }
    void redo() override
    {
        // Pushing a step runs it once: the change it records is already made.
        if (m_made) {
            m_made = false;
            return;
        }
        // Each later redo puts the snapshot taken after the change back.
        m_history.restore(m_after, m_line);
    }

private:
    ProgramHistory &m_history;
    State m_before;
    State m_after;
    int m_line;
    bool m_made = true;
};

ProgramHistory::ProgramHistory(ProgramBuffer &buffer)
    : m_buffer(buffer), m_state(std::make_shared<const ProgramBuffer>(buffer))
{
    // QUndoStack drops the oldest steps beyond MaxSteps.
    m_stack.setUndoLimit(MaxSteps);
}

ProgramHistory::~ProgramHistory()
{
    // The steps refer to this history; they go first.
    m_stack.clear();
}

void ProgramHistory::restart()
{
    m_stack.clear();
    m_state = std::make_shared<const ProgramBuffer>(m_buffer);
}

bool ProgramHistory::recordChange()
{
    // Nothing is recorded while inStep() is true, and false tells the caller so.
    if (inStep())
        return false;
    State after = std::make_shared<const ProgramBuffer>(m_buffer);
    // The line is found against the last snapshot before that snapshot is replaced.
    const int line = firstDifference(*m_state, *after);
    State before = std::exchange(m_state, after);
    m_stack.push(new Step(*this, std::move(before), std::move(after), line));
    return true;
}

std::optional<int> ProgramHistory::undo()
{
    if (!inStep()) {
        restart();
        return std::nullopt;
    }
    if (!m_stack.canUndo())
        return std::nullopt;
    m_stack.undo();
    return m_restoredLine;
}

std::optional<int> ProgramHistory::redo()
{
    if (!inStep()) {
        restart();
        return std::nullopt;
    }
    if (!m_stack.canRedo())
        return std::nullopt;
    m_stack.redo();
    return m_restoredLine;
}

void ProgramHistory::restore(const State &state, int line)
{
    m_buffer = *state;
    // The restored snapshot becomes current, so the next recordChange compares against what is now
    // in the buffer.
    m_state = state;
    const int count = m_buffer.commandCount();
    m_restoredLine = line == NoLine ? NoLine : std::clamp(line, 0, std::max(0, count - 1));
}

int ProgramHistory::firstDifference(const ProgramBuffer &a, const ProgramBuffer &b)
{
    const int common = std::min(a.commandCount(), b.commandCount());
    if (a.commandCount() != b.commandCount()) {
        // Lines came or went: where the commands stop being the same ones,
        // not at a jump renumbered before that place.
        int line = 0;
        // E.g. an insertion at index 2 that renumbered a jump at index 0 gives 2, since the jump's
        // target is ignored. When all shared lines match, the first added or removed line, common,
        // is returned.
        while (line < common && ProgramBuffer::sameCommandBesidesTarget(a, line, b, line))
            ++line;
        return line;
    }
    // With equal counts the first line with any differing byte is returned, or NoLine when nothing
    // changed.
    for (int i = 0; i < common; ++i) {
        for (int k = 0; k < CommandRecord::Size; ++k)
            if (a.byteAt(i, k) != b.byteAt(i, k))
                return i;
    }
    return NoLine;
}

} // namespace kv512
