#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// Live motor positions and speeds.
class TFPodgladSilniki : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFPodgladSilniki(QWidget *parent = nullptr);
};

} // namespace kv512
