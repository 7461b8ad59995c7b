#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// The nine outputs, switched one by one.
class TFWyjscia : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFWyjscia(QWidget *parent = nullptr);
};

} // namespace kv512
