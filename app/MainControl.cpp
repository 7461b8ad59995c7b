#include "app/Main.h"

namespace kv512 {

void TFMain::setupControl()
{
    // Direct control, outputs, views, log, about, firmware update and reset.
}

void TFMain::stopViewTimers()
{
    // Stops the motor and input view polling when the station ends.
}

} // namespace kv512
