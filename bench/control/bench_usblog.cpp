// The cost of one line appended to a full USB log (10 000 lines, the oldest
// dropped): the model alone, and the model with the log window following it.
#include "BenchSupport.h"

#include "control/DeviceMessages.h"
#include "control/Log.h"

#include <QPlainTextEdit>
#include <QTime>

#include <benchmark/benchmark.h>

using namespace kv512;

namespace {

QString lineNumber(int i)
{
    const std::uint8_t text[] = {'L', 'i', 'n', 'e', ' ', std::uint8_t('0' + i % 10), std::uint8_t('0' + i / 10 % 10)};
    return usbTextLine(QTime(12, 3, 7), text, QLocale());
}

void fill(UsbLogModel &model)
{
    for (int i = 0; i < UsbLogModel::MaxLines; ++i)
        model.append(lineNumber(i));
}

void BM_UsbLogModel_AppendWhenFull(benchmark::State &state)
{
    UsbLogModel model;
    fill(model);
    int i = 0;
    for (auto _ : state)
        model.append(lineNumber(++i));
    if (model.lines().size() != UsbLogModel::MaxLines)
        state.SkipWithError("the log grew past its limit");
}
BENCHMARK(BM_UsbLogModel_AppendWhenFull);

// The window follows the model; shown or hidden changes nothing on the
// model's side, the window's document drops its oldest block.
void BM_UsbLogWindow_AppendWhenFull(benchmark::State &state)
{
    UsbLogModel model;
    TFLog window;
    window.setModel(&model);
    fill(model);
    if (state.range(0))
        window.show();
    int i = 0;
    for (auto _ : state)
        model.append(lineNumber(++i));
    if (window.log->document()->blockCount() != UsbLogModel::MaxLines)
        state.SkipWithError("the window grew past the limit");
}
BENCHMARK(BM_UsbLogWindow_AppendWhenFull)->Arg(0)->Arg(1)->ArgName("shown");

} // namespace

int main(int argc, char **argv)
{
    return bench::runWidgetBenchmarks(argc, argv);
}
