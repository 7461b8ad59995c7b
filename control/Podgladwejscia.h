#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// Live lamps of the inputs and outputs.
class TFPodgladWejscia : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFPodgladWejscia(QWidget *parent = nullptr);
};

} // namespace kv512
