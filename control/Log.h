#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// Texts sent by the running program over USB.
class TFLog : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFLog(QWidget *parent = nullptr);
};

} // namespace kv512
