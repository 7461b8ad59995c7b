#include "control/Podgladsilniki.h"

namespace kv512 {

TFPodgladSilniki::TFPodgladSilniki(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FPodgladSilniki"), QStringLiteral("Aktualny stan silników"), 228, 265, true, parent)
{
}

} // namespace kv512
