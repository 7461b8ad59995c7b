#pragma once

#include "control/DeviceStatus.h"
#include "control/SkinnedWindow.h"

#include "ui_Podgladsilniki.h"

namespace kv512 {

// The motor view: position and speed of the three motors, as the motor
// monitor decodes them. Values that are no longer refreshed turn grey.
class TFPodgladSilniki : public SkinnedWindow, public Ui::TFPodgladSilniki
{
    Q_OBJECT

public:
    explicit TFPodgladSilniki(QWidget *parent = nullptr);

    // Writes the six labels: positions first, then speeds.
    void showState(const MotorState &state);
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

signals:
    // CloseButton: the view hides; its polling is to stop.
    void closeRequested();
    // PlotButton: the motion plot is wanted.
    void plotRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_stale = false;
};

} // namespace kv512
