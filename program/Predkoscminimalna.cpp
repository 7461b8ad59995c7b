#include "program/Predkoscminimalna.h"

namespace kv512 {

TFParametrLiczbowy::TFParametrLiczbowy(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FParametrLiczbowy"));
    resize(230, 162);
}

} // namespace kv512
