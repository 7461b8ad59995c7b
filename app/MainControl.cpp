#include "app/MainControl.h"

#include "app/Main.h"

namespace kv512 {

MainControl::MainControl(TFMain &main)
    : m_main(main)
{
}

MainControl::~MainControl() = default;

void MainControl::windowsCreated()
{
    // The direct-control buttons, the views and the firmware update have no
    // behaviour yet: their buttons exist and do nothing.
    (void)m_main;
}

void TFMain::stopViewTimers()
{
    // The motor and input views do not poll yet: nothing to stop.
}

} // namespace kv512
