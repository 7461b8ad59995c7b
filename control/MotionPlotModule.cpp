// kv512-plot.so: the motion plot as the station loads it on first use.
#include "control/MotionPlot.h"
#include "control/Wykresruchu.h"

extern "C" Q_DECL_EXPORT const char *kv512_module_version()
{
    return KV512_VERSION;
}

extern "C" Q_DECL_EXPORT kv512::MotionPlot *kv512_make_motion_plot(const kv512::MotionRecorder &recorder,
                                                                   kv512::Dialogs &dialogs, QWidget *parent)
{
    return new kv512::TFWykresRuchu(recorder, dialogs, parent);
}
