// One edit of a nearly full program through the main window of the whole
// station: the command button (or the pop-up menu item), the record written
// into the buffer and the full listing rebuilt into ProgramView with the
// caret placed, as the operator sees it after every click.
#include "app/Main.h"
#include "app/MainEditing.h"
#include "program/ProgramHistory.h"
#include "app/Station.h"
#include "common/Dialogs.h"
#include "program/Listing.h"
#include "program/ListingRenderer.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace kv512;

namespace {

constexpr int Commands = ProgramBuffer::Capacity - 1;

// 998 commands of every kind the listing colours and lays out.
void fill(ProgramBuffer &buffer)
{
    const std::uint8_t types[] = {CmdVmin, CmdVmax, CmdAmax, CmdGoTo, CmdHome, CmdWaitMotor,
                                  CmdSetOut, CmdWaitMs, CmdInputJump, CmdPrintUsb, CmdDriver, CmdCounterJump};
    buffer.clear();
    for (int i = 0; i < Commands; ++i) {
        const std::uint8_t type = types[i % std::size(types)];
        const int at = buffer.appendRecord(type, Listing::isMotorType(type) ? std::uint8_t(1 + i % 3) : ControllerMotor);
        buffer.writeValueA(at, isJumpType(type) ? 1 + i : (i * 7919) % 100000 - 50000);
        buffer.writeValueB(at, 200 + i);
        buffer.setByteAt(at, 2, std::uint8_t(1 + i % 7));
        buffer.setByteAt(at, 3, 1);
        buffer.setByteAt(at, 4, std::uint8_t(i % 2));
        buffer.commitAppend();
    }
}

struct Desk
{
    bench::NoDialogs dialogs;
    Station station{dialogs};
    TFMain &main = station.main();

    Desk()
    {
        main.show();
        fill(main.buffer);
        main.PrintProgram();
        QCoreApplication::processEvents();
    }
};

// CommadnEndButton on a program of 998 commands: one record appended, the
// listing of 999 lines rebuilt.
void BM_AppendEndInto998(benchmark::State &state)
{
    Desk desk;
    for (auto _ : state) {
        desk.main.CommadnEndButton->click();
        state.PauseTiming();
        if (desk.main.buffer.commandCount() != Commands + 1)
            state.SkipWithError("the end command was not appended");
        desk.main.buffer.setCommandCount(Commands);
        // The listing shows the 998 commands again before the next click.
        desk.main.PrintProgram();
        // What the event loop does between two clicks.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendEndInto998)->Unit(benchmark::kMillisecond);

// "Wstaw zdarzenie" / "Koniec" at the first line of 998 commands: every
// record moves, every jump target is renumbered, the listing is rebuilt.
void BM_InsertEndAtTopOf998(benchmark::State &state)
{
    Desk desk;
    QAction *end = nullptr;
    for (QAction *a : desk.main.Wstawzdarzenie1->actions())
        if (a->objectName() == QLatin1String("Koniec1"))
            end = a;
    for (auto _ : state) {
        state.PauseTiming();
        fill(desk.main.buffer);
        desk.main.PrintProgram();
        desk.main.ProgramView->moveCursor(QTextCursor::Start);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        end->trigger();
    }
    if (desk.main.buffer.commandCount() != Commands + 1)
        state.SkipWithError("the end command was not inserted");
}
BENCHMARK(BM_InsertEndAtTopOf998)->Unit(benchmark::kMillisecond);

// The floor of that edit in the control itself: a bare QPlainTextEdit (the
// listing's font, no wrap, no undo) holding the same 999 lines gets one line
// at the top and the three digits of the 998 lines below renumbered in
// place, in one edit block. Both run alternately in one run; the time
// reported is the station's, the counters give both medians and the ratio.
void BM_InsertAtTopVsBareRenumber(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    Desk desk;
    QAction *end = nullptr;
    for (QAction *a : desk.main.Wstawzdarzenie1->actions())
        if (a->objectName() == QLatin1String("Koniec1"))
            end = a;

    QPlainTextEdit bare;
    ListingRenderer::prepare(&bare);
    bare.resize(desk.main.ProgramView->size());
    bare.show();
    const QString listing = desk.main.ProgramView->toPlainText();
    const QString topLine = QStringLiteral("001: end()");

    std::vector<double> station, control;
    for (auto _ : state) {
        state.PauseTiming();
        fill(desk.main.buffer);
        desk.main.PrintProgram();
        desk.main.ProgramView->moveCursor(QTextCursor::Start);
        bare.setPlainText(listing);
        bare.moveCursor(QTextCursor::Start);
        QCoreApplication::processEvents();
        state.ResumeTiming();

        const auto t0 = Clock::now();
        end->trigger();
        const auto t1 = Clock::now();

        state.PauseTiming();
        QCoreApplication::processEvents();
        const auto t2 = Clock::now();
        {
            QTextDocument *document = bare.document();
            QTextCursor cursor(document);
            cursor.beginEditBlock();
            cursor.insertText(topLine);
            cursor.insertBlock();
            int number = 2;
            for (QTextBlock block = document->findBlockByNumber(1); block.isValid(); block = block.next()) {
                cursor.setPosition(block.position());
                cursor.setPosition(block.position() + 3, QTextCursor::KeepAnchor);
                cursor.insertText(QStringLiteral("%1").arg(number++, 3, 10, QLatin1Char('0')));
            }
            cursor.endEditBlock();
            bare.setTextCursor(QTextCursor(document));
            bare.ensureCursorVisible();
        }
        const auto t3 = Clock::now();
        QCoreApplication::processEvents();
        state.ResumeTiming();

        station.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        control.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    if (desk.main.buffer.commandCount() != Commands + 1)
        state.SkipWithError("the end command was not inserted");
    if (bare.document()->blockCount() != Commands + 1
        || !bare.document()->findBlockByNumber(Commands).text().startsWith(QStringLiteral("999")))
        state.SkipWithError("the bare control was not renumbered");
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double st = median(station), bt = median(control);
    state.counters["station_ms"] = st;
    state.counters["bare_ms"] = bt;
    state.counters["ratio"] = bt > 0 ? st / bt : 0;
}
BENCHMARK(BM_InsertAtTopVsBareRenumber)->Unit(benchmark::kMillisecond);

QAction *insertEndItem(TFMain &main)
{
    for (QAction *a : main.Wstawzdarzenie1->actions())
        if (a->objectName() == QLatin1String("Koniec1"))
            return a;
    return nullptr;
}

// "Cofnij" after "Koniec" was inserted at the first line of 998 commands:
// the program of 998 commands comes back, every line number shifts back.
void BM_UndoInsertAtTopOf998(benchmark::State &state)
{
    Desk desk;
    QAction *end = insertEndItem(desk.main);
    QAction *undo = desk.main.editing->undoAction();
    desk.main.editing->restartHistory();
    for (auto _ : state) {
        state.PauseTiming();
        desk.main.ProgramView->moveCursor(QTextCursor::Start);
        end->trigger();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        undo->trigger();
        state.PauseTiming();
        if (desk.main.buffer.commandCount() != Commands)
            state.SkipWithError("the insertion was not undone");
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoInsertAtTopOf998)->Unit(benchmark::kMillisecond);

// "Ponów" of that insertion: 999 commands again.
void BM_RedoInsertAtTopOf998(benchmark::State &state)
{
    Desk desk;
    QAction *undo = desk.main.editing->undoAction();
    QAction *redo = desk.main.editing->redoAction();
    desk.main.editing->restartHistory();
    desk.main.ProgramView->moveCursor(QTextCursor::Start);
    insertEndItem(desk.main)->trigger();
    undo->trigger();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        redo->trigger();
        state.PauseTiming();
        if (desk.main.buffer.commandCount() != Commands + 1)
            state.SkipWithError("the insertion was not redone");
        undo->trigger();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RedoInsertAtTopOf998)->Unit(benchmark::kMillisecond);

// "Cofnij" after "Koniec" was appended to 998 commands, and "Ponów" of it:
// one line goes or comes at the end, nothing else changes.
void BM_UndoAppendInto998(benchmark::State &state)
{
    Desk desk;
    QAction *undo = desk.main.editing->undoAction();
    desk.main.editing->restartHistory();
    for (auto _ : state) {
        state.PauseTiming();
        desk.main.CommadnEndButton->click();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        undo->trigger();
        state.PauseTiming();
        if (desk.main.buffer.commandCount() != Commands)
            state.SkipWithError("the end command was not undone");
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoAppendInto998)->Unit(benchmark::kMillisecond);

void BM_RedoAppendInto998(benchmark::State &state)
{
    Desk desk;
    QAction *undo = desk.main.editing->undoAction();
    QAction *redo = desk.main.editing->redoAction();
    desk.main.editing->restartHistory();
    desk.main.CommadnEndButton->click();
    undo->trigger();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        redo->trigger();
        state.PauseTiming();
        if (desk.main.buffer.commandCount() != Commands + 1)
            state.SkipWithError("the end command was not redone");
        undo->trigger();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RedoAppendInto998)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kv512::bench::runWidgetBenchmarks(argc, argv);
}
