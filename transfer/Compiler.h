#pragma once

#include "transfer/TransferLog.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

namespace kv512 {

class ProgramBuffer;

// What the main window's input-interrupt controls show: the enable boxes
// input_1_ex / input_2_ex and the selected item of input_1_line /
// input_2_line (item index = line - 1, -1 while nothing is selected).
struct InputJumpControls
{
    bool input1Enabled = false;
    int input1LineItem = -1;
    bool input2Enabled = false;
    int input2LineItem = -1;

    // The controls as they stand after a reload from the program's settings:
    // enabled from byte 1, item line - 1 (line 0 or beyond the list selects nothing).
    static InputJumpControls fromProgram(const ProgramBuffer &program);

    bool operator==(const InputJumpControls &) const = default;
};

// The result of one compilation: the report exactly as the log shows it.
struct CompileReport
{
    QList<LogLine> lines;
    int commandCount = 0;
    int errors = 0;
    int warnings = 0;

    // The write button becomes available: at least one command and no error.
    bool writeAllowed() const { return commandCount > 0 && errors == 0; }
};

// Checks the program and the input-interrupt settings; changes nothing.
CompileReport compileProgram(const ProgramBuffer &program, const InputJumpControls &controls,
                             const QDateTime &now, const QLocale &locale = QLocale());

} // namespace kv512
