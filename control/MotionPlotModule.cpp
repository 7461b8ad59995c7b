// The maker the kv512-plot module exports (and the tests link in).
#include "control/MotionPlot.h"
#include "control/Wykresruchu.h"

extern "C" Q_DECL_EXPORT kv512::MotionPlot *kv512_make_motion_plot(const kv512::MotionRecorder &recorder,
                                                                   kv512::Dialogs &dialogs, QWidget *parent)
{
    return new kv512::TFWykresRuchu(recorder, dialogs, parent);
}
