#pragma once

#include "control/SkinnedWindow.h"

namespace kv512 {

// About the station and the indexer's firmware.
class TFInfo : public SkinnedWindow
{
    Q_OBJECT

public:
    explicit TFInfo(QWidget *parent = nullptr);
};

} // namespace kv512
