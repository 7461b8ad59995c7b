#include "control/Haslo.h"

namespace kv512 {

TFPass::TFPass(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FPass"), QStringLiteral("Hasło"), 300, 160, false, parent)
{
}

} // namespace kv512
