#pragma once

#include "control/SkinnedWindow.h"

#include "ui_Wyjscia.h"

#include <array>

class QCheckBox;

namespace kv512 {

// The outputs window: nine boxes, seven outputs and two relays. Every change
// of a box's ticked state (a click or key on the box, a click on its label)
// asks for one output command; the boxes hold only what the operator set.
class TFWyjscia : public SkinnedWindow, public Ui::TFWyjscia
{
    Q_OBJECT

public:
    static constexpr int Outputs = 9;

    explicit TFWyjscia(QWidget *parent = nullptr);

    QCheckBox *box(int output) const { return m_boxes[std::size_t(output - 1)]; }
    QLabel *label(int output) const { return m_labels[std::size_t(output - 1)]; }

    QPushButton *SpeedButton1 = nullptr;

signals:
    // Output 1..9 is now to be on or off.
    void outputSwitched(int output, bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<QCheckBox *, Outputs> m_boxes{};
    std::array<QLabel *, Outputs> m_labels{};
};

} // namespace kv512
