// The motion plot linked into the program rather than loaded (the tests):
// linking this file in hands the module's maker over before main() runs.
#include "control/MotionPlot.h"

extern "C" kv512::MotionPlot *kv512_make_motion_plot(const kv512::MotionRecorder &recorder, kv512::Dialogs &dialogs,
                                                     QWidget *parent);

namespace {

[[maybe_unused]] const bool handedOver = (kv512::setLinkedMotionPlotMaker(&kv512_make_motion_plot), true);

} // namespace
