#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QWidget;

namespace kv512 {

class Dialogs;
class MotionRecorder;

// What the station asks of the motion plot ("Wykres ruchu"). Its drawing
// needs Qt Charts, which a station that never plots should not pay for at
// start: the plot lives in a module of its own (kv512-plot.so), loaded when
// the first plot is made.
class MotionPlot
{
public:
    virtual ~MotionPlot() = default;
    // The plot itself: a window of its own unless it was given a parent.
    virtual QWidget *widget() = 0;
    // Shows the whole history, `lengthMs` long, at once and for good.
    virtual void showWhole(qint64 lengthMs) = 0;
    // The read-out for the sample nearest to `seconds` on the time axis.
    virtual void showCursorAt(double seconds) = 0;
};

using MotionPlotMaker = MotionPlot *(*)(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent);

// The module's file, and its maker's name in it.
inline constexpr char MotionPlotModuleFile[] = "kv512-plot.so";
inline constexpr char MotionPlotMakerFunction[] = "kv512_make_motion_plot";

// A program with the plot linked in (the tests) hands its maker over here
// before the first plot; the station has none and loads the module.
void setLinkedMotionPlotMaker(MotionPlotMaker maker);

// A new plot of `recorder`; null with `error` saying why when the module
// cannot be loaded.
std::unique_ptr<MotionPlot> makeMotionPlot(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent,
                                           QString *error);

} // namespace kv512
