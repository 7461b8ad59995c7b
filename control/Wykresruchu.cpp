#include "control/Wykresruchu.h"

#include "common/Dialogs.h"
#include "program/Listing.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <QBuffer>
#include <QMouseEvent>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv512 {

namespace {

const QString Caption = QStringLiteral("Wykres ruchu");

QColor motorColour(int motor)
{
    return QColor::fromRgb(QRgb(Listing::motorColour(std::uint8_t(motor + 1))));
}

QString number(double v, int decimals)
{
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
        if (!paused() && isVisible())
            redraw();
    });
    connect(&recorder, &MotionRecorder::stateChanged, this, [this] { showState(); });
    connect(WindowBox, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    connect(PauseButton, &QPushButton::toggled, this, [this](bool on) {
        PauseButton->setText(on ? QStringLiteral("Wznów") : QStringLiteral("Pauza"));
        showState();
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
    plot.chart = new QChart;
    plot.chart->setTitle(title);
    plot.chart->setAnimationOptions(QChart::NoAnimation);
    plot.chart->legend()->setAlignment(Qt::AlignRight);
    plot.chart->setMargins(QMargins(4, 2, 4, 2));
    plot.x = new QValueAxis;
    plot.x->setTitleText(QStringLiteral("czas [s]"));
    plot.x->setLabelFormat(QStringLiteral("%.1f"));
    plot.y = new QValueAxis;
    plot.y->setTitleText(QStringLiteral("[%1]").arg(unit));
    plot.y->setLabelFormat(QStringLiteral("%.6g"));
    plot.chart->addAxis(plot.x, Qt::AlignBottom);
    plot.chart->addAxis(plot.y, Qt::AlignLeft);
    for (int m = 0; m < MotorState::Motors; ++m)
        seriesFor(plot, m, 0);
    // The view lets go of the chart it was made with: it is ours to delete.
    QChart *made = view->chart();
    view->setChart(plot.chart);
    delete made;
    view->setRenderHint(QPainter::Antialiasing, false);
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
}

QLineSeries *TFWykresRuchu::seriesFor(Plot &plot, int motor, std::size_t stretch)
{
    auto &pool = plot.series[std::size_t(motor)];
    while (pool.size() <= stretch) {
        auto *s = new QLineSeries;
        s->setName(QStringLiteral("Silnik %1").arg(motor + 1));
        QPen pen(motorColour(motor));
        pen.setWidthF(1.5);
        s->setPen(pen);
        plot.chart->addSeries(s);
        s->attachAxis(plot.x);
        s->attachAxis(plot.y);
        // The legend names each motor once, however often its line breaks.
        if (!pool.empty())
            for (QLegendMarker *marker : plot.chart->legend()->markers(s))
                marker->setVisible(false);
        pool.push_back(s);
    }
    return pool[stretch];
}

PlotWindow TFWykresRuchu::window() const
{
    switch (WindowBox->currentIndex()) {
    case 0: return PlotWindow::Seconds10;
    case 2: return PlotWindow::Minutes10;
    default: return PlotWindow::Seconds60;
    }
}

void TFWykresRuchu::redraw()
{
    const MotionSamples &samples = m_recorder.samples();
    const double length = double(windowMs(window())) / 1000.0;
    double end = length;
    const std::size_t first = samples.firstWithin(windowMs(window()));
    const std::size_t count = samples.size();
    if (count > 0)
        end = std::max(length, samples.seconds(samples.newest()));

    double xMin = std::numeric_limits<double>::max(), xMax = std::numeric_limits<double>::lowest();
    double vMin = xMin, vMax = xMax;
    std::array<std::vector<QList<QPointF>>, MotorState::Motors> positions, speeds;
    for (int m = 0; m < MotorState::Motors; ++m) {
        positions[std::size_t(m)].emplace_back();
        speeds[std::size_t(m)].emplace_back();
        positions[std::size_t(m)].back().reserve(qsizetype(count - first));
        speeds[std::size_t(m)].back().reserve(qsizetype(count - first));
    }
    for (std::size_t i = first; i < count; ++i) {
        const MotionSample &s = samples.at(i);
        const double t = samples.seconds(s);
        const bool breaks = s.gapBefore && i > first;
        for (std::size_t m = 0; m < std::size_t(MotorState::Motors); ++m) {
            if (breaks) {
                positions[m].emplace_back();
                speeds[m].emplace_back();
            }
            const double x = s.position[m], v = s.speed[m];
            positions[m].back().append(QPointF(t, x));
            speeds[m].back().append(QPointF(t, v));
            xMin = std::min(xMin, x), xMax = std::max(xMax, x);
            vMin = std::min(vMin, v), vMax = std::max(vMax, v);
        }
    }

    const auto fill = [this](Plot &plot, std::array<std::vector<QList<QPointF>>, MotorState::Motors> &lines) {
        for (int m = 0; m < MotorState::Motors; ++m) {
            auto &stretches = lines[std::size_t(m)];
            for (std::size_t k = 0; k < stretches.size(); ++k)
                seriesFor(plot, m, k)->replace(stretches[k]);
            auto &pool = plot.series[std::size_t(m)];
            for (std::size_t k = stretches.size(); k < pool.size(); ++k)
                if (pool[k]->count() > 0)
                    pool[k]->clear();
        }
    };
    fill(m_position, positions);
    fill(m_speed, speeds);

    const auto range = [](QValueAxis *axis, double lo, double hi) {
        if (lo > hi)
            lo = -1, hi = 1;
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::abs(hi) * 0.05);
        axis->setRange(lo - pad, hi + pad);
    };
    for (Plot *plot : {&m_position, &m_speed})
        plot->x->setRange(end - length, end);
    range(m_position.y, xMin, xMax);
    range(m_speed.y, vMin, vMax);
}

void TFWykresRuchu::showCursorAt(double seconds)
{
    const MotionSamples &samples = m_recorder.samples();
    if (samples.empty())
        return;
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
    if (event->type() == QEvent::MouseMove) {
        for (QChartView *view : {PositionChart, SpeedChart}) {
            if (watched != view->viewport())
                continue;
            const QPointF scene = view->mapToScene(static_cast<QMouseEvent *>(event)->position().toPoint());
            QChart *chart = view->chart();
            if (chart->plotArea().contains(chart->mapFromScene(scene)))
                showCursorAt(chart->mapToValue(chart->mapFromScene(scene)).x());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFWykresRuchu::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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
    if (!Plots->grab().save(&buffer, "PNG")) {
        m_dialogs.message(this, Caption, QStringLiteral("Nie można zapisać pliku %1").arg(path), Dialogs::Icon::Error);
        return;
    }
    write(path, bytes);
}

} // namespace kv512
