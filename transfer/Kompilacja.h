#pragma once

#include <QWidget>

namespace kv512 {

// The compile and transfer window: report log, gauge, write and stop buttons.
class TFKompilacja : public QWidget
{
    Q_OBJECT

public:
    explicit TFKompilacja(QWidget *parent = nullptr);
};

} // namespace kv512
