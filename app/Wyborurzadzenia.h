#pragma once

#include "link/D2xx.h"

#include "ui_Wyborurzadzenia.h"

#include <QWidget>

#include <vector>

namespace kv512 {

// The choice among several attached indexers, asked by "Połącz": one line
// each with its serial number and port, the one chosen before selected.
class TFWyborUrzadzenia : public QWidget, public Ui::TFWyborUrzadzenia
{
    Q_OBJECT

public:
    explicit TFWyborUrzadzenia(QWidget *parent = nullptr);

    // Lists `devices` and comes up in front; the line of `selectedSerial`
    // (or the first) is selected.
    void showChoice(const std::vector<d2xx::SerialDeviceInfo> &devices, const QString &selectedSerial);
    const std::vector<d2xx::SerialDeviceInfo> &devices() const { return m_devices; }

    void ChooseButtonClick();
    void CancelButtonClick();

signals:
    void deviceChosen(const kv512::d2xx::SerialDeviceInfo &device);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::vector<d2xx::SerialDeviceInfo> m_devices;
};

} // namespace kv512
