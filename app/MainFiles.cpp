#include "app/Main.h"

namespace kv512 {

void TFMain::setupFiles()
{
    // Program files: New, Open, Save, Save as, Print and the window title.
}

bool TFMain::saveForExit()
{
    // Saving as SaveButton does belongs to the program files.
    return true;
}

} // namespace kv512
