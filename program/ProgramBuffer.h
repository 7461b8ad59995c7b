#pragma once

#include "program/CommandRecord.h"
#include "program/InputJumpSetting.h"

#include <array>
#include <cstdint>

namespace kv512 {

// The program: up to 999 command slots, the command count and the two
// input-jump settings. Slots at and beyond count are free and carry no meaning.
// Records are stored column-wise (ten arrays, one per record byte); a record
// always moves with all ten bytes.
class ProgramBuffer
{
public:
    static constexpr int Capacity = 999;

    int commandCount() const { return m_count; }

    CommandRecord record(int index) const;
    void setRecord(int index, const CommandRecord &record);

    std::uint8_t byteAt(int index, int byte) const { return m_columns[byte][index]; }
    void setByteAt(int index, int byte, std::uint8_t value) { m_columns[byte][index] = value; }

    // Writes type and motor into slot count and returns that index; the caller
    // writes the parameters, then calls commitAppend().
    int appendRecord(std::uint8_t type, std::uint8_t motor);
    void commitAppend() { ++m_count; }

    // Moves records line..count-1 one slot down, increments count and writes
    // type and motor into slot line.
    void insertRecordAt(int line, std::uint8_t type, std::uint8_t motor);
    // Moves records line+1..count-1 one slot up and decrements count. A line at
    // or past count removes the last command.
    void removeRecordAt(int line);
    void swapRecords(int i, int j);

    std::int32_t readValueA(int index) const { return record(index).valueA(); }
    std::int32_t readValueB(int index) const { return record(index).valueB(); }
    void writeValueA(int index, std::int32_t value);
    void writeValueB(int index, std::int32_t value);

    // k = 1 or 2.
    const InputJumpSetting &inputJump(int k) const { return m_inputJump[k == 2 ? 1 : 0]; }
    void setInputJump(int k, const InputJumpSetting &setting) { m_inputJump[k == 2 ? 1 : 0] = setting; }

    // count = 0 and both input-jump settings zero.
    void clear();
    // Replaces the count as a whole (file read, device read); clamped to 0..999.
    void setCommandCount(int count);

    // Capacity rule of every command that adds records.
    bool canAddPerMotor(int selectedMotors) const { return selectedMotors + m_count < 1000; }
    bool canAddController() const { return m_count < Capacity; }
    bool canAddOutputs(int outputs) const { return m_count + outputs < 1000; }

    bool operator==(const ProgramBuffer &other) const;

    // The records at i in a and at j in b are the same command, apart from
    // a jump target that renumbering may have moved.
    static bool sameCommandBesidesTarget(const ProgramBuffer &a, int i, const ProgramBuffer &b, int j);

private:
    std::array<std::array<std::uint8_t, Capacity>, CommandRecord::Size> m_columns{};
    int m_count = 0;
    std::array<InputJumpSetting, 2> m_inputJump{};
};

} // namespace kv512
