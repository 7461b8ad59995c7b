#include "app/Main.h"

namespace kv512 {

void TFMain::setupLink()
{
    // USB link: Connect, Disconnect, the polling timer, the dispatcher, the reply time-out.
}

void TFMain::closeLink()
{
    // Closes the USB link when the station ends.
}

} // namespace kv512
