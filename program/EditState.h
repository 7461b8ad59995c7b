#pragma once

namespace kv512 {

enum class EditMode { Append = 0, Insert = 1, Edit = 2, DirectConfig = 5 };

// Where the parameter dialog puts its records.
struct EditState
{
    EditMode mode = EditMode::Append;
    int selectedLine = 0;    // 0-based line where Insert and Edit act
    int pendingCommand = 0;  // CommandType of the open panel (21 = one output)
};

} // namespace kv512
