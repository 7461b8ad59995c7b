#include "control/Wyjscia.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>

namespace kv512 {

TFWyjscia::TFWyjscia(QWidget *parent)
    : SkinnedWindow(QStringLiteral("FWyjscia"), QStringLiteral("Sterowanie wyjściami"), 150, 350, true, parent)
{
    setupUi(this);
    setCloseButton(QStringLiteral("SpeedButton1"), QStringLiteral("Zamknij okno"));
    SpeedButton1 = CloseButton;

    m_boxes = {io1, io2, io3, io4, io5, io6, io7, io8, io9};
    m_labels = {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label9};
    for (int n = 1; n <= Outputs; ++n) {
        // A row name stays clear of the group frame whatever face the
        // desktop substitutes: a name that would not fit gets a smaller type.
        QLabel *name = label(n);
        QFont font = name->font();
        int pixels = QFontInfo(font).pixelSize();
        while (pixels > 8 && QFontMetrics(font).horizontalAdvance(name->text()) > name->width()) {
            font.setPixelSize(--pixels);
            name->setFont(font);
        }
        connect(box(n), &QCheckBox::toggled, this, [this, n](bool on) { emit outputSwitched(n, on); });
    }
    installEventFilter(this);
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool TFWyjscia::eventFilter(QObject *watched, QEvent *event)
{
    // A drop-down list's popup is a window of its own: its keys are its own.
    if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() != this)
        return SkinnedWindow::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        for (int n = 1; n <= Outputs; ++n) {
            if (watched == label(n)) {
                // The box's own change sends the one message.
                box(n)->setChecked(!box(n)->isChecked());
                return true;
            }
        }
    }
    return hideOnEscape(watched, event) || SkinnedWindow::eventFilter(watched, event);
}

} // namespace kv512
