/*
 * Picks the maker for new motion plots: one handed over by a linked-in plot comes first; otherwise
 * the module is loaded and its maker kept for every later plot.
 */
#include "control/MotionPlot.h"

#include "common/Modules.h"

namespace kv512 {

namespace {

MotionPlotMaker g_linked = nullptr;
MotionPlotMaker g_loaded = nullptr;

} // namespace

void setLinkedMotionPlotMaker(MotionPlotMaker maker)
{
    g_linked = maker;
}

std::unique_ptr<MotionPlot> makeMotionPlot(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent,
                                           QString *error)
{
    MotionPlotMaker make = g_linked ? g_linked : g_loaded;
    // Loaded only while no maker is kept; a failed load leaves g_loaded null with `error` set, so
    // the next plot tries again.
    if (!make)
        make = g_loaded = reinterpret_cast<MotionPlotMaker>(moduleFunction(
            QString::fromLatin1(MotionPlotModuleFile), MotionPlotMakerFunction, moduleFolders(), error));
    if (!make)
        return nullptr;
    // The caller owns the plot the maker returns.
    return std::unique_ptr<MotionPlot>(make(recorder, dialogs, parent));
}

} // namespace kv512
