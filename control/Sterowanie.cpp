#include "control/Sterowanie.h"

namespace kv512 {

TFSterowanie::TFSterowanie(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FSterowanie"), QStringLiteral("Sterowanie"), 300, 160, true, parent)
{
}

} // namespace kv512
