// kv512-plot.so: the motion plot as the station loads it on first use.
#include "control/MotionPlot.h"
#include "control/Wykresruchu.h"

namespace {

kv512::MotionPlot *make(const kv512::MotionRecorder &recorder, kv512::Dialogs &dialogs, QWidget *parent)
{
    return new kv512::TFWykresRuchu(recorder, dialogs, parent);
}

const kv512::MotionPlotModuleEntry entry{KV512_VERSION, &make};

} // namespace

extern "C" Q_DECL_EXPORT const kv512::MotionPlotModuleEntry *kv512_motion_plot_module()
{
    return &entry;
}
