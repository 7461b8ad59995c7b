// The motion plot linked into the program rather than loaded (the tests):
// linking this file in hands the maker over before main() runs.
#include "control/MotionPlot.h"
#include "control/Wykresruchu.h"

namespace {

kv512::MotionPlot *make(const kv512::MotionRecorder &recorder, kv512::Dialogs &dialogs, QWidget *parent)
{
    return new kv512::TFWykresRuchu(recorder, dialogs, parent);
}

[[maybe_unused]] const bool handedOver = (kv512::setLinkedMotionPlotMaker(&make), true);

} // namespace
