#include "control/Log.h"

namespace kv512 {

TFLog::TFLog(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FLog"), QStringLiteral("Podgląd USB"), 249, 668, true, parent)
{
}

} // namespace kv512
