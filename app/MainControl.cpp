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

} // namespace kv512
