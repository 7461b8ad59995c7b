#include "control/Wyjscia.h"

namespace kv512 {

TFWyjscia::TFWyjscia(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FWyjscia"), QStringLiteral("Sterowanie wyjściami"), 150, 350, true, parent)
{
}

} // namespace kv512
