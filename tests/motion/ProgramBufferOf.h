#pragma once

#include "motion/StoredProgram.h"
#include "program/ProgramBuffer.h"

namespace kv512::test {

// The station's program buffer holding a stored program, as a read from
// the indexer fills it.
inline ProgramBuffer bufferOf(const motion::StoredProgram &p)
{
    ProgramBuffer b;
    for (int i = 0; i < p.count; ++i) {
        CommandRecord r;
        r.bytes = p.records[std::size_t(i)];
        b.setRecord(i, r);
    }
    b.setCommandCount(p.count);
    for (int k = 1; k <= 2; ++k) {
        InputJumpSetting s;
        s.bytes = p.inputJump[std::size_t(k - 1)];
        b.setInputJump(k, s);
    }
    return b;
}

} // namespace kv512::test
