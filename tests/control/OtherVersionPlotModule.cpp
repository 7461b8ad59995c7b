// A plot module that says it is of another version than the program.
#include "control/MotionPlot.h"

namespace {

const kv512::MotionPlotModuleEntry entry{"0.9", nullptr};

} // namespace

extern "C" Q_DECL_EXPORT const kv512::MotionPlotModuleEntry *kv512_motion_plot_module()
{
    return &entry;
}
