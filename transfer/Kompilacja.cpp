#include "transfer/Kompilacja.h"

namespace kv512 {

TFKompilacja::TFKompilacja(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FKompilacja"));
    resize(580, 320);
}

} // namespace kv512
