/*
 * Keeps the program's records column-wise and carries out the slot operations: whole ten-byte
 * records are read and written, and appends, inserts and removals shift every column together so a
 * record never comes apart. Appending takes two steps. appendRecord fills slot count, the caller
 * writes the parameters, and commitAppend makes the slot live. Value writes read the full record,
 * set the value through CommandRecord and write it back, so CommandRecord decides which bytes hold
 * valueA and valueB.
 */
#include "program/ProgramBuffer.h"

#include <cstring>

#include <algorithm>

namespace kv512 {

CommandRecord ProgramBuffer::record(int index) const
{
    CommandRecord r;
    for (int b = 0; b < CommandRecord::Size; ++b)
        r.bytes[static_cast<std::size_t>(b)] = m_columns[b][index];
    return r;
}

void ProgramBuffer::setRecord(int index, const CommandRecord &record)
{
    for (int b = 0; b < CommandRecord::Size; ++b)
        m_columns[b][index] = record.bytes[static_cast<std::size_t>(b)];
}

int ProgramBuffer::appendRecord(std::uint8_t type, std::uint8_t motor)
{
    const int index = m_count;
    m_columns[0][index] = type;
    m_columns[1][index] = motor;
    return index;
}

void ProgramBuffer::insertRecordAt(int line, std::uint8_t type, std::uint8_t motor)
{
    line = std::clamp(line, 0, m_count);
    for (auto &column : m_columns)
        std::move_backward(column.begin() + line, column.begin() + m_count, column.begin() + m_count + 1);
    ++m_count;
    m_columns[0][line] = type;
    m_columns[1][line] = motor;
}

void ProgramBuffer::removeRecordAt(int line)
{
    if (m_count == 0)
        return;
    if (line < m_count - 1) {
        for (auto &column : m_columns)
            std::move(column.begin() + line + 1, column.begin() + m_count, column.begin() + line);
    }
    --m_count;
}

void ProgramBuffer::swapRecords(int i, int j)
{
    for (auto &column : m_columns)
        std::swap(column[i], column[j]);
}

void ProgramBuffer::writeValueA(int index, std::int32_t value)
{
    // The whole record goes through CommandRecord so the value lands in its own byte positions.
    CommandRecord r = record(index);
    r.setValueA(value);
    setRecord(index, r);
}

void ProgramBuffer::writeValueB(int index, std::int32_t value)
{
    CommandRecord r = record(index);
    r.setValueB(value);
    setRecord(index, r);
}

void ProgramBuffer::clear()
{
    m_count = 0;
    m_inputJump = {};
}

void ProgramBuffer::setCommandCount(int count)
{
    m_count = std::clamp(count, 0, Capacity);
}

bool ProgramBuffer::operator==(const ProgramBuffer &other) const
{
    // Only the live slots are compared, so two buffers that differ only in free slots beyond count
    // are equal.
    if (m_count != other.m_count || m_inputJump != other.m_inputJump)
        return false;
    const auto live = static_cast<std::size_t>(m_count);
    for (int b = 0; b < CommandRecord::Size; ++b) {
        if (std::memcmp(m_columns[b].data(), other.m_columns[b].data(), live) != 0)
            return false;
    }
    return true;
}

bool ProgramBuffer::sameCommandBesidesTarget(const ProgramBuffer &a, int i, const ProgramBuffer &b, int j)
{
    const std::uint8_t type = a.byteAt(i, 0);
    if (type != b.byteAt(j, 0))
        return false;
    // Bytes 2..5 hold a jump's target (valueA).
    for (int k = 1; k < CommandRecord::Size; ++k) {
        // For a jump only the target bytes are skipped; the motor byte and bytes 6 to 9 must still
        // match. The loop starts at 1 because the type was checked above.
        if (isJumpType(type) && k >= 2 && k <= 5)
            continue;
        if (a.byteAt(i, k) != b.byteAt(j, k))
            return false;
    }
    return true;
}

} // namespace kv512
