/*
 * Shows the recorded motion as two charts, position above and speed below, with lines for each
 * motor. The lines come from the recorder's samples through PlotLines, which thins them into
 * stretches and a tail per trace. redraw rebuilds them for the chosen time window, or for the
 * whole recording after showWhole; follow applies the recorder's appends while the window is shown
 * and not paused. drawLines turns the changes into series updates, then setRanges moves the axes
 * and alignPlots lines up the two plot areas.
 */
#include "control/Wykresruchu.h"

#include "common/Dialogs.h"
#include "program/Listing.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QBuffer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSaveFile>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv512 {

namespace {

const QString Caption = QStringLiteral("Wykres ruchu");
constexpr int PlotMargin = 4;

QColor motorColour(int motor)
{
    // Motors are 0-based here; the listing's colour lookup takes the 1-based motor number.
    return QColor::fromRgb(QRgb(Listing::motorColour(std::uint8_t(motor + 1))));
}

QString number(double v, int decimals)
{
    // The default locale with grouping off: 12345.5 prints without a thousands mark, with the
    // locale's decimal sign.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(v, 'f', decimals);
}

} // namespace

TFWykresRuchu::TFWykresRuchu(const MotionRecorder &recorder, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_recorder(recorder)
    , m_dialogs(dialogs)
{
    setupUi(this);
    setObjectName(QStringLiteral("FWykresRuchu"));
    setWindowTitle(Caption);
    setMinimumSize(420, 320);
    WindowBox->setCurrentIndex(1); // 60 s

    setUpPlot(m_position, PositionChart, QStringLiteral("Położenie"), QStringLiteral("kroki"));
    setUpPlot(m_speed, SpeedChart, QStringLiteral("Prędkość"), QStringLiteral("obr/s"));
    // One time axis: only the lower plot names it.
    m_position.x->setTitleText(QString());

    connect(&recorder, &MotionRecorder::appended, this, [this] {
        // Appends while paused or hidden are only recorded; showing the window or resuming
        // rebuilds from all samples.
        if (!paused() && isVisible())
            follow();
    });
    connect(&recorder, &MotionRecorder::stateChanged, this, [this] { showState(); });
    // A new window length needs a full rebuild.
    connect(WindowBox, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    connect(PauseButton, &QPushButton::toggled, this, [this](bool on) {
        PauseButton->setText(on ? QStringLiteral("Wznów") : QStringLiteral("Pauza"));
        showState();
        // Resuming rebuilds, taking in everything appended during the pause.
        if (!on)
            redraw();
    });
    connect(SaveCsvButton, &QPushButton::clicked, this, &TFWykresRuchu::SaveCsvButtonClick);
    connect(SaveImageButton, &QPushButton::clicked, this, &TFWykresRuchu::SaveImageButtonClick);
    showState();
}

TFWykresRuchu::~TFWykresRuchu() = default;

void TFWykresRuchu::setUpPlot(Plot &plot, QChartView *view, const QString &title, const QString &unit)
{
    // The chart is made without a parent; setChart below hands it to the view.
    plot.chart = new QChart;
    plot.chart->setTitle(title);
    plot.chart->setAnimationOptions(QChart::NoAnimation);
    plot.chart->legend()->setAlignment(Qt::AlignRight);
    plot.chart->setMargins(QMargins(PlotMargin, 2, PlotMargin, 2));
    // Numbers as the operator writes them: a decimal comma, no grouping.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    plot.chart->setLocale(locale);
    plot.chart->setLocalizeNumbers(true);
    plot.x = new QValueAxis;
    plot.x->setTitleText(QStringLiteral("czas [s]"));
    plot.x->setLabelFormat(QStringLiteral("%.0f"));
    // Time marks on whole seconds that travel with the lines.
    plot.x->setTickType(QValueAxis::TicksDynamic);
    // Anchored at 0: with a 10 s interval the marks fall at 0, 10, 20 s wherever the range starts.
    plot.x->setTickAnchor(0);
    plot.y = new QValueAxis;
    plot.y->setTitleText(QStringLiteral("[%1]").arg(unit));
    plot.y->setTickType(QValueAxis::TicksDynamic);
    plot.y->setTickAnchor(0);
    plot.chart->addAxis(plot.x, Qt::AlignBottom);
    plot.chart->addAxis(plot.y, Qt::AlignLeft);
    for (int m = 0; m < MotorState::Motors; ++m) {
        // The tail is made first, so it alone carries the motor's legend entry; the spare made
        // next, and every later series, hide theirs.
        plot.traces[std::size_t(m)].tail = takeSeries(plot, m);
        plot.traces[std::size_t(m)].idle.push_back(takeSeries(plot, m));
    }
    // The view lets go of the chart it was made with: it is ours to delete.
    QChart *made = view->chart();
    view->setChart(plot.chart);
    delete made;
    // With antialiasing off and one-pixel cosmetic pens, each redraw is plain line drawing.
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    // The viewport's resizes and mouse moves reach eventFilter; mouse tracking delivers moves with
    // no button held.
    view->viewport()->installEventFilter(this);
}

QLineSeries *TFWykresRuchu::takeSeries(Plot &plot, int motor)
{
    Trace &trace = plot.traces[std::size_t(motor)];
    // A series parked by drawTrace is reused before a new one is made; parked series are empty and
    // already on the chart's axes.
    if (!trace.idle.empty()) {
        QLineSeries *s = trace.idle.back();
        trace.idle.pop_back();
        return s;
    }
    auto *s = new QLineSeries;
    s->setName(QStringLiteral("Silnik %1").arg(motor + 1));
    // A one-pixel cosmetic pen: the painter draws it as plain lines, much
    // faster than outlining a wider one.
    QPen pen(motorColour(motor), 1);
    pen.setCosmetic(true);
    s->setPen(pen);
    // Added to the chart before the axes are attached, which attachAxis needs.
    plot.chart->addSeries(s);
    s->attachAxis(plot.x);
    s->attachAxis(plot.y);
    // The legend names each motor once, however often its line breaks.
    if (trace.named)
        for (QLegendMarker *marker : plot.chart->legend()->markers(s))
            marker->setVisible(false);
    trace.named = true;
    return s;
}

PlotWindow TFWykresRuchu::window() const
{
    // Rows 0, 1 and 2 are 10 s, 60 s and 10 min; any other row falls back to 60 s.
    switch (WindowBox->currentIndex()) {
    case 0: return PlotWindow::Seconds10;
    case 2: return PlotWindow::Minutes10;
    default: return PlotWindow::Seconds60;
    }
}

// Columns of two pixels: with the lowest and highest sample of each, about
// one point a pixel.
int TFWykresRuchu::columns() const
{
    // A 600-pixel viewport gives 300 columns; a zero or one-pixel width still gives one.
    return std::max(1, PositionChart->viewport()->width() / 2);
}

void TFWykresRuchu::showWhole(qint64 lengthMs)
{
    // At least 1 ms, so m_wholeMs > 0 marks whole-recording mode even for an empty recording; the
    // window controls are hidden because they no longer apply.
    m_wholeMs = std::max<qint64>(lengthMs, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{WindowLabel, WindowBox, PauseButton})
        w->hide();
    redraw();
}

void TFWykresRuchu::redraw()
{
    // About six time marks whatever the window.
    double interval = window() == PlotWindow::Seconds10 ? 2 : window() == PlotWindow::Seconds60 ? 10 : 120;
    int decimals = 0;
    if (m_wholeMs > 0) {
        // In whole mode the step comes from rounding the span from 0 to the length in seconds; the
        // 0.001 floor keeps the tick interval positive.
        const AxisScale scale = roundScale(0, double(m_wholeMs) / 1000.0);
        interval = std::max(0.001, scale.step);
        decimals = scale.decimals;
    }
    for (Plot *plot : {&m_position, &m_speed}) {
        plot->x->setTickInterval(interval);
        plot->x->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
    }
    // The width's column count goes in with the window; the rebuild uses every sample, and
    // drawLines(true) then replaces every shown series.
    m_lines.setWindow(m_wholeMs > 0 ? m_wholeMs : windowMs(window()), columns());
    m_lines.rebuild(m_recorder.samples());
    drawLines(true);
}

void TFWykresRuchu::follow()
{
    // Appends that change nothing shown cost nothing; point changes update series in place.
    switch (m_lines.update(m_recorder.samples())) {
    case PlotLines::Change::None: return;
    case PlotLines::Change::Points: drawLines(false); return;
    case PlotLines::Change::Rebuilt: drawLines(true); return;
    }
}

// Qt Charts works out a line's whole outline again on every change to its
// series or to an axis, so the changes of one update are made with the
// series' signals blocked and the plot is told once: by the axis that moved,
// or by handing the series its own points again.
void TFWykresRuchu::drawLines(bool again)
{
    // Per plot, the series that got points. Where that plot's axes did not move, they need the one
    // explicit notice at the end.
    std::vector<QLineSeries *> changed[2];
    for (int m = 0; m < MotorState::Motors; ++m) {
        drawTrace(m_position, m, PlotLines::PositionTrace + m, again, changed[0]);
        drawTrace(m_speed, m, PlotLines::SpeedTrace + m, again, changed[1]);
        drawTail(m_position, m, PlotLines::PositionTrace + m, changed[0]);
        drawTail(m_speed, m, PlotLines::SpeedTrace + m, changed[1]);
    }
    m_lines.takeChanges();
    const std::array<bool, 2> moved = setRanges();
    for (int p = 0; p < 2; ++p)
        if (!moved[std::size_t(p)])
            for (QLineSeries *s : changed[p])
                s->replace(s->points());
}

void TFWykresRuchu::drawTrace(Plot &plot, int motor, int trace, bool again, std::vector<QLineSeries *> &changed)
{
    // Matches one motor's shown series to the stretches by id. Both lists run in increasing id
    // order, so the single index j walks the shown list.
    Trace &lines = plot.traces[std::size_t(motor)];
    const auto &stretches = m_lines.stretches();
    // Stretches that left the window (or all of them, to draw anew). An
    // empty series is told at once: the plot skips empty ones when an axis
    // moves.
    while (!lines.shown.empty()
           && (again || stretches.empty() || lines.shown.front().stretch < stretches.front().id)) {
        // Emptied and parked for reuse by takeSeries.
        lines.shown.front().series->clear();
        lines.idle.push_back(lines.shown.front().series);
        lines.shown.pop_front();
    }

    const std::size_t t = std::size_t(trace);
    std::size_t j = 0;
    for (const PlotLines::Stretch &stretch : stretches) {
        const QList<QPointF> &points = stretch.points[t];
        QLineSeries *s = nullptr;
        if (j < lines.shown.size() && lines.shown[j].stretch == stretch.id) {
            s = lines.shown[j++].series;
            // Points dropped from the stretch's front since the last draw, capped at what the
            // series holds.
            const qsizetype dropped = std::min<qsizetype>(stretch.droppedFront[t], s->count());
            // Nothing dropped, no change mark and the same count: the series is left untouched and
            // not listed as changed.
            if (dropped == 0 && stretch.changedFrom[t] == PlotLines::Unchanged && s->count() == points.size())
                continue;
            const QSignalBlocker quiet(s);
            if (dropped > 0)
                s->removePoints(0, int(dropped));
            const qsizetype had = s->count(), has = points.size();
            // Points are rewritten from the change mark onward, or only past the old end when
            // there is none. With 8 points had, 10 now and the mark at 6, points 6 and 7 are
            // replaced and 8 and 9 appended.
            qsizetype from = stretch.changedFrom[t] == PlotLines::Unchanged ? std::min(had, has)
                                                                            : std::min(stretch.changedFrom[t], had);
            for (; from < std::min(had, has); ++from)
                s->replace(int(from), points[from]);
            // A stretch that got shorter loses its extra points at the end.
            if (had > has)
                s->removePoints(int(has), int(had - has));
            for (qsizetype i = had; i < has; ++i)
                s->append(points[i]);
        } else {
            // A new stretch: ids only grow, so it comes after all shown ones.
            s = takeSeries(plot, motor);
            const QSignalBlocker quiet(s);
            // One replace loads the whole stretch into the new series.
            s->replace(points);
            lines.shown.push_back({stretch.id, s});
            // j past the end: every later stretch is new as well.
            j = lines.shown.size();
        }
        // Here too an emptied series is told at once, its blocker already gone; the others wait
        // for the single notice in drawLines.
        if (s->count() == 0)
            s->replace(QList<QPointF>());
        else
            changed.push_back(s);
    }
}

void TFWykresRuchu::drawTail(Plot &plot, int motor, int trace, std::vector<QLineSeries *> &changed)
{
    QLineSeries *s = plot.traces[std::size_t(motor)].tail;
    const QList<QPointF> &tail = m_lines.tail(trace);
    // An unchanged tail is skipped and not listed.
    if (s->points() == tail)
        return;
    if (tail.isEmpty()) {
        // Signals on: the empty series is told at once, as an empty one must be.
        s->clear();
        return;
    }
    {
        const QSignalBlocker quiet(s);
        s->replace(tail);
    }
    changed.push_back(s);
}

std::array<bool, 2> TFWykresRuchu::setRanges()
{
    std::array<bool, 2> moved{};
    Plot *plots[2] = {&m_position, &m_speed};
    const int firstTrace[2] = {PlotLines::PositionTrace, PlotLines::SpeedTrace};
    bool rescaled = false;
    for (std::size_t p = 0; p < 2; ++p) {
        Plot &plot = *plots[p];
        // Any difference from PlotLines' time span moves the time axis.
        if (plot.x->min() != m_lines.timeFrom() || plot.x->max() != m_lines.timeTo()) {
            plot.x->setRange(m_lines.timeFrom(), m_lines.timeTo());
            moved[p] = true;
        }
        // The value axis stays while the lines fit and fill at least half
        // of it; when they leave it, it takes in a tenth more each way, so
        // a rising line does not move it with every sample.
        double lo = 1, hi = -1;
        m_lines.valueRange(firstTrace[p], MotorState::Motors, lo, hi);
        const AxisScale tight = roundScale(lo, hi);
        // A kept scale must have a positive step. Axis 0..1000 with lines needing a rounded
        // 200..900 stays, since 700 ≥ 500; at 200..600 (400 < 500) it is rescaled.
        if (plot.scale.step > 0 && tight.min >= plot.scale.min && tight.max <= plot.scale.max
            && tight.max - tight.min >= 0.5 * (plot.scale.max - plot.scale.min))
            continue;
        // Lines from 0 to 500 get 50 more each way, so the scale rounds from -50 to 550. With lo
        // not below hi, for a flat line or values left unset, no margin is added.
        const double more = lo < hi ? (hi - lo) / 10 : 0;
        const AxisScale scale = roundScale(lo - more, hi + more);
        // A new scale equal to the current one changes nothing.
        if (scale == plot.scale)
            continue;
        plot.scale = scale;
        plot.y->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
        plot.y->setTickInterval(scale.step);
        plot.y->setRange(scale.min, scale.max);
        moved[p] = rescaled = true;
    }
    // Label widths change only with a scale, so alignment runs only then.
    if (rescaled)
        alignPlots();
    return moved;
}

// The two plots share the time axis: the one with the narrower value labels
// gets a wider left margin, so both plot areas start at the same place.
void TFWykresRuchu::alignPlots()
{
    std::array<int, 2> widths{};
    const Plot *plots[2] = {&m_position, &m_speed};
    for (std::size_t p = 0; p < 2; ++p) {
        const Plot &plot = *plots[p];
        // Measured in the same format the axis labels use.
        const QFontMetrics metrics(plot.y->labelsFont());
        for (const double mark : plot.scale.marks())
            widths[p] = std::max(widths[p], metrics.horizontalAdvance(number(mark, plot.scale.decimals)));
    }
    const int widest = std::max(widths[0], widths[1]);
    for (std::size_t p = 0; p < 2; ++p) {
        QMargins margins = plots[p]->chart->margins();
        // With label widths 40 and 28, the first plot keeps its 4-pixel margin and the second gets
        // 4 + 12 = 16.
        margins.setLeft(PlotMargin + widest - widths[p]);
        // Left as is when unchanged, which spares a relayout.
        if (margins != plots[p]->chart->margins())
            plots[p]->chart->setMargins(margins);
    }
}

void TFWykresRuchu::showCursorAt(double seconds)
{
    const MotionSamples &samples = m_recorder.samples();
    if (samples.empty())
        return;
    // Cursor seconds count from the recording's origin; the nearest sample to that millisecond is
    // shown.
    const qint64 ms = samples.originMs() + qint64(std::llround(seconds * 1000.0));
    const MotionSample &s = samples.at(samples.nearest(ms));
    QStringList xs, vs;
    for (int m = 0; m < MotorState::Motors; ++m) {
        xs << QString::number(s.position[std::size_t(m)]);
        vs << number(double(s.speed[std::size_t(m)]), 3);
    }
    CursorLabel->setText(QStringLiteral("t = %1 s   położenie: %2 [kroki]   prędkość: %3 [obr/s]")
                             .arg(number(samples.seconds(s), 1), xs.join(QStringLiteral(" / ")),
                                  vs.join(QStringLiteral(" / "))));
}

bool TFWykresRuchu::eventFilter(QObject *watched, QEvent *event)
{
    // A new width thins the lines anew; a paused plot keeps what it shows.
    if (event->type() == QEvent::Resize && watched == PositionChart->viewport() && isVisible() && !paused()
        && columns() != m_lines.columns())
        redraw();
    if (event->type() == QEvent::MouseMove) {
        for (QChartView *view : {PositionChart, SpeedChart}) {
            if (watched != view->viewport())
                continue;
            // Viewport pixels map to scene, then to chart coordinates; only points inside the plot
            // area become a time.
            const QPointF scene = view->mapToScene(static_cast<QMouseEvent *>(event)->position().toPoint());
            QChart *chart = view->chart();
            if (chart->plotArea().contains(chart->mapFromScene(scene)))
                showCursorAt(chart->mapToValue(chart->mapFromScene(scene)).x());
        }
    }
    // No event is consumed here.
    return QWidget::eventFilter(watched, event);
}

void TFWykresRuchu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // follow skips hidden windows, so every show rebuilds from all samples.
    redraw();
}

void TFWykresRuchu::showState()
{
    QString text = MotionRecorder::stateText(m_recorder.state());
    if (paused())
        text = text.isEmpty() ? QStringLiteral("Pauza: dane są nadal zbierane")
                              : text + QStringLiteral(" (pauza)");
    StateLabel->setText(text);
    StateLabel->setAccessibleDescription(text);
}

bool TFWykresRuchu::write(const QString &path, const QByteArray &bytes)
{
    // QSaveFile replaces the target only on commit, so a failed open, short write or commit leaves
    // any existing file as it was and gives one error message.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    m_dialogs.message(this, Caption, QStringLiteral("Nie można zapisać pliku %1").arg(path), Dialogs::Icon::Error);
    return false;
}

void TFWykresRuchu::SaveCsvButtonClick()
{
    const QString path = m_dialogs.saveFileName(this, QStringLiteral("Zapisz CSV"),
                                                QStringLiteral("Pliki CSV (*.csv)"), QStringLiteral("csv"));
    // An empty path saves nothing.
    if (!path.isEmpty())
        write(path, m_recorder.samples().toCsv().toUtf8());
}

void TFWykresRuchu::SaveImageButtonClick()
{
    const QString path = m_dialogs.saveFileName(this, QStringLiteral("Zapisz obraz"),
                                                QStringLiteral("Obrazy PNG (*.png)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Both charts are grabbed as one picture and encoded in memory first, so an encoding failure
    // writes no file.
    if (!Plots->grab().save(&buffer, "PNG")) {
        m_dialogs.message(this, Caption, QStringLiteral("Nie można zapisać pliku %1").arg(path), Dialogs::Icon::Error);
        return;
    }
    write(path, bytes);
}

} // namespace kv512
