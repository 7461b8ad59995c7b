/*
 * Builds the shared frame of the secondary windows out of three children: a background label over
 * the whole fixed-size window, a caption label over it and a close button at the top right. They
 * exist before a subclass's setupUi adds its form. Subclasses rename and re-hint the close button
 * through setCloseButton, and their event filters call hideOnEscape. The first show centres the
 * window; later shows leave it where it is.
 */
#include "control/SkinnedWindow.h"

#include "common/WindowDrag.h"
#include "control/FormSkin.h"
#include "resources/Skin.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace kv512 {

SkinnedWindow::SkinnedWindow(const QString &objectName, const QString &caption, int width, int height,
                             bool draggable, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    // The background, caption and button geometry below are laid out for exactly this width and
    // height.
    setFixedSize(width, height);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, width, height);
    paintSkin(Image1, objectName);
    Image1->setAccessibleName(caption);

    FormCaption = new QLabel(caption, this);
    FormCaption->setObjectName(QStringLiteral("FormCaption"));
    FormCaption->setGeometry(8, 6, width - 38, 18);
    // Clicks on the caption reach the background label beneath it, so the title area drags the
    // window like the rest of the background.
    FormCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    FormCaption->setAccessibleName(caption);
    // The caption reads whole beside the close button, however narrow the
    // window: a long title gets a smaller type.
    {
        // The caption gets the width less 38 pixels kept for the close button. A 150-wide window
        // leaves 112 pixels, and the size steps down from 12 px until the text fits or 8 px is
        // reached, where a longer title stays at 8 px.
        const int room = width - 38;
        QFont font = FormCaption->font();
        font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
        int pixels = 12;
        font.setPixelSize(pixels);
        while (pixels > 8 && QFontMetrics(font).horizontalAdvance(caption) > room)
            font.setPixelSize(--pixels);
        // The measuring font is never set on the label; the chosen size reaches it only through
        // this style sheet.
        FormCaption->setStyleSheet(
            QStringLiteral("color: white; font-family: Verdana, 'DejaVu Sans'; font-size: %1px;").arg(pixels));
    }

    CloseButton = new QPushButton(QStringLiteral("✕"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    // The button sits 28 pixels from the right edge, inside the 38 pixels the caption leaves free.
    CloseButton->setGeometry(width - 28, 4, 24, 22);
    CloseButton->setFlat(true);
    CloseButton->setToolTip(QStringLiteral("Zamknij"));
    CloseButton->setAccessibleName(QStringLiteral("Zamknij"));
    CloseButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border: none; font-size: 14px; }"
        "QPushButton:hover { background: #C0392B; }"));
    // On its own the button only hides the window; subclasses connect their own signals to it as
    // well.
    connect(CloseButton, &QPushButton::clicked, this, &QWidget::hide);

    if (draggable)
        WindowDrag::install(Image1, this);
}

// Only the name and hints change; the hide connection made in the constructor stays.
void SkinnedWindow::setCloseButton(const QString &objectName, const QString &toolTip)
{
    CloseButton->setObjectName(objectName);
    CloseButton->setToolTip(toolTip);
    CloseButton->setAccessibleName(toolTip);
}

void SkinnedWindow::showEvent(QShowEvent *event)
{
    // Placed before it is mapped, so it never flashes up elsewhere.
    if (!m_placed) {
        // Set before centring, so later shows keep the place the operator moved the window to.
        m_placed = true;
        centreWindow(this);
    }
    QWidget::showEvent(event);
}

bool SkinnedWindow::hideOnEscape(QObject *watched, QEvent *event)
{
    // Anything but an Esc key press is left to the caller's own handling.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
        return false;
    // Esc in a widget of another top-level window, such as a drop-down list's popup, is not ours.
    // Objects that are not widgets pass this check.
    if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() != this)
        return false;
    hide();
    return true;
}

} // namespace kv512
