#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// Direct motor control: mode, speeds, acceleration, target.
class TFSterowanie : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFSterowanie(QWidget *parent = nullptr);
};

} // namespace kv512
