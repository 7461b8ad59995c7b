#include "control/Info.h"

namespace kv512 {

TFInfo::TFInfo(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FInfo"), QStringLiteral("O programie"), 249, 150, true, parent)
{
}

} // namespace kv512
