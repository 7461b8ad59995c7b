/*
 * Window that previews a program. showProgram runs the program through m_preview, shows the
 * summary or the refusal, records the samples and builds a plot covering the program's length. The
 * time slider is enabled only after a good run and plot. It moves a cursor on the plot, names the
 * line at that moment and emits lineChosen for it.
 */
#include "preview/Podgladprogramu.h"

#include "common/Dialogs.h"
#include "control/MotionPlot.h"
#include "control/MotionSamples.h"

#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

namespace kv512 {

TFPodgladProgramu::TFPodgladProgramu(Dialogs &dialogs, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_dialogs(dialogs)
{
    setupUi(this);
    setObjectName(QStringLiteral("FPodgladProgramu"));
    QFont bold = SummaryLabel->font();
    bold.setBold(true);
    SummaryLabel->setFont(bold);
    TimeSlider->setEnabled(false);
    connect(TimeSlider, &QSlider::valueChanged, this, &TFPodgladProgramu::TimeSliderChange);
    connect(RefreshButton, &QPushButton::clicked, this, &TFPodgladProgramu::refreshRequested);
}

TFPodgladProgramu::~TFPodgladProgramu() = default;

void TFPodgladProgramu::showProgram(const ProgramBuffer &program, const MotorConfigs &motors)
{
    // The plot is dropped before the recorder it was made from.
    m_plot.reset();
    m_recorder.reset();
    const bool ran = m_preview.run(program, motors);
    SummaryLabel->setText(ran ? m_preview.summary() : m_preview.refusal());
    SummaryLabel->setStyleSheet(ran ? QString() : QStringLiteral("color: rgb(200, 0, 0);"));
    TimeLabel->clear();
    // Signals are blocked while the slider resets, so no lineChosen is emitted.
    const QSignalBlocker quiet(TimeSlider);
    TimeSlider->setValue(0);
    TimeSlider->setEnabled(ran);
    if (!ran)
        return;
    // At least one sample is reserved, so an empty run still gets a recorder.
    m_recorder = std::make_unique<MotionRecorder>(std::max<std::size_t>(m_preview.sampleCount(), 1));
    m_preview.fill(*m_recorder);
    QString error;
    m_plot = makeMotionPlot(*m_recorder, m_dialogs, PlotHost, &error);
    if (!m_plot) {
        TimeSlider->setEnabled(false);
        m_dialogs.message(this, windowTitle(), error, Dialogs::Icon::Error);
        return;
    }
    QWidget *plot = m_plot->widget();
    plot->setWindowFlags(Qt::Widget);
    PlotHost->layout()->addWidget(plot);
    m_plot->showWhole(m_preview.lengthMs());
    plot->show();
    // Slider units are milliseconds, capped to int's range. The page step is a twentieth of the
    // length but never under one sample step: 10000 ms gives 500.
    TimeSlider->setRange(0, int(std::min<qint64>(m_preview.lengthMs(), std::numeric_limits<int>::max())));
    TimeSlider->setSingleStep(ProgramPreview::SampleEveryMs);
    TimeSlider->setPageStep(std::max(ProgramPreview::SampleEveryMs, TimeSlider->maximum() / 20));
}

void TFPodgladProgramu::TimeSliderChange(int ms)
{
    if (!m_plot)
        return;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const int line = m_preview.lineAt(ms);
    // A line of 0 or less is shown with the end label and emits nothing.
    TimeLabel->setText(line > 0 ? QStringLiteral("t = %1 s, linia %2").arg(locale.toString(ms / 1000.0, 'f', 2)).arg(line)
                                : QStringLiteral("t = %1 s, koniec").arg(locale.toString(ms / 1000.0, 'f', 2)));
    m_plot->showCursorAt(ms / 1000.0);
    if (line > 0)
        emit lineChosen(line);
}

} // namespace kv512
