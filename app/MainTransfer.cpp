#include "app/Main.h"

namespace kv512 {

void TFMain::setupTransfer()
{
    // Compile, EEPROM write and read, program start and stop.
}

} // namespace kv512
