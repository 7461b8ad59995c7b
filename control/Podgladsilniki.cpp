/*
 * Shows the three motors' latest positions and speeds in six value labels of a skinned window,
 * greyed while the values are stale. Clicks on its close and plot buttons go out as the
 * closeRequested and plotRequested signals. showState writes the texts and setStale switches the
 * labels' style. The window and every child present at construction pass their events through
 * eventFilter, so Esc is seen whichever of them has focus.
 */
#include "control/Podgladsilniki.h"

#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace kv512 {

namespace {

void setValue(QLabel *label, const QString &text)
{
    label->setText(text);
    // The accessible name follows the text, so assistive tools read the value itself.
    label->setAccessibleName(text);
}

const QString LiveStyle = QStringLiteral(
    "QLabel { background: white; border: 1px solid #a9b4c2; padding-right: 4px;"
    " font-family: 'Liberation Mono', monospace; font-size: 14px; color: black; }");
const QString StaleStyle = QStringLiteral(
    "QLabel { background: #eef0f3; border: 1px solid #c3cad4; padding-right: 4px;"
    " font-family: 'Liberation Mono', monospace; font-size: 14px; color: #9aa1ab; }");

// A small rising trace in the caption bar's white.
QIcon plotIcon()
{
    QPixmap pixmap(16, 16);
    // Transparent first, so only the strokes cover the caption bar.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawLine(1, 15, 1, 1);
    painter.drawLine(1, 15, 15, 15);
    const QPointF trace[] = {{3, 13}, {6, 12}, {9, 7}, {11, 4}, {15, 3}};
    painter.drawPolyline(trace, 5);
    return QIcon(pixmap);
}

} // namespace

TFPodgladSilniki::TFPodgladSilniki(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FPodgladSilniki"), QStringLiteral("Aktualny stan silników"), 228, 265, true, parent)
{
    setupUi(this);
    setCloseButton(QStringLiteral("CloseButton"), QStringLiteral("Zamknij okno"));
    connect(CloseButton, &QPushButton::clicked, this, &TFPodgladSilniki::closeRequested);
    // Beside the close button, in the caption bar's style.
    PlotButton->setIcon(plotIcon());
    PlotButton->setStyleSheet(QStringLiteral("QPushButton { border: none; } QPushButton:hover { background: #3A6EA5; }"));
    connect(PlotButton, &QPushButton::clicked, this, &TFPodgladSilniki::plotRequested);
    for (QLabel *heading : {motor1, motor2, motor3})
        heading->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #24344a; }"));
    // Applies the live style before any state arrives.
    setStale(false);
    installEventFilter(this);
    // Children get the filter too, because a key press goes to the focused child rather than to
    // the window, so Esc is caught there.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

void TFPodgladSilniki::showState(const MotorState &state)
{
    const std::array<QLabel *, 3> positions{m1_x, m2_x, m3_x};
    const std::array<QLabel *, 3> speeds{m1_v, m2_v, m3_v};
    for (std::size_t m = 0; m < 3; ++m)
        setValue(positions[m], positionText(state.position[m]));
    for (std::size_t m = 0; m < 3; ++m)
        setValue(speeds[m], speedText(state.speed[m]));
}

void TFPodgladSilniki::setStale(bool stale)
{
    m_stale = stale;
    // Each value label gets the style and a matching "stale" property; the motor headings keep
    // their own style.
    for (QLabel *value : {m1_v, m1_x, m2_v, m2_x, m3_v, m3_x}) {
        value->setStyleSheet(stale ? StaleStyle : LiveStyle);
        value->setProperty("stale", stale);
    }
}

bool TFPodgladSilniki::eventFilter(QObject *watched, QEvent *event)
{
    // Esc only hides the view; its timer stops at its next tick.
    return hideOnEscape(watched, event) || SkinnedWindow::eventFilter(watched, event);
}

} // namespace kv512
