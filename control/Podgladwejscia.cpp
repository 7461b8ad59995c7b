#include "control/Podgladwejscia.h"

namespace kv512 {

TFPodgladWejscia::TFPodgladWejscia(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FPodgladWejscia"), QStringLiteral("Aktualny stan wejść/wyjść"), 389, 358, true, parent)
{
}

} // namespace kv512
