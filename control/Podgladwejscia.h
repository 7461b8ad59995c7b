#pragma once

#include "control/SkinnedWindow.h"

#include "ui_Podgladwejscia.h"

#include <array>

namespace kv512 {

// The input/output view: 17 lamps, outputs 1-7 and the two relays on the
// left, inputs 1-6, RUN and STOP on the right. A lamp's picture is loaded
// only when its state changes.
class TFPodgladWejscia : public SkinnedWindow, public Ui::TFPodgladWejscia
{
    Q_OBJECT

public:
    static constexpr int Lamps = 17;
    static constexpr int LampSize = 24;

    explicit TFPodgladWejscia(QWidget *parent = nullptr);

    // Lamp k (1..17).
    QLabel *lamp(int k) const { return m_lamps[std::size_t(k - 1)]; }
    // Loads "ID_led_on" or "ID_led_off" into lamp k; the picture loaded is
    // readable as the lamp's property "picture", the loads as "loads".
    void setLamp(int k, bool lit);
    void setStale(bool stale);
    bool isStale() const { return m_stale; }

    QPushButton *closeButton = nullptr;

signals:
    // closeButton: the view hides; its polling is to stop.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<QLabel *, Lamps> m_lamps{};
    bool m_stale = false;
};

} // namespace kv512
