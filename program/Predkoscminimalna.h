#pragma once

#include <QWidget>

namespace kv512 {

// The command parameter dialog: one panel per command kind.
class TFParametrLiczbowy : public QWidget
{
    Q_OBJECT

public:
    explicit TFParametrLiczbowy(QWidget *parent = nullptr);
};

} // namespace kv512
