#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// Access password of the firmware update; cannot be dragged.
class TFPass : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFPass(QWidget *parent = nullptr);
};

} // namespace kv512
