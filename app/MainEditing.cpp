#include "app/Main.h"

namespace kv512 {

void TFMain::setupEditing()
{
    // Program editing: command buttons, pop-up menu, keys, motor boxes, input jumps.
}

} // namespace kv512
