/*
 * Gives a form window the station's frameless, always-on-top tool look, with its skin painted into
 * a background label and a common push-button style, and moves windows to the centre of another
 * widget or of the screen.
 */
#include "control/FormSkin.h"

#include "common/WindowDrag.h"
#include "resources/Skin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace kv512 {

void skinFormWindow(QWidget *window, QLabel *background, bool draggable)
{
    window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Pinned to the size the form gave it, so the operator cannot resize it.
    window->setFixedSize(window->size());
    paintSkin(background, window->objectName());
    // The background label goes beneath the window's other children, so buttons and fields stay
    // visible and clickable over the skin.
    background->lower();
    window->setStyleSheet(QStringLiteral(
        "QPushButton { color: #1d2a3a;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfefe, stop:1 #dfe5ec);"
        " border: 1px solid #8d9aab; border-radius: 3px; padding: 0px 4px; }"
        "QPushButton:hover { border-color: #e08a1e;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #eef2f6); }"
        "QPushButton:pressed { background: #c9d3df; }"
        "QPushButton:disabled { color: #8a94a0; }"));
    if (draggable)
        WindowDrag::install(background, window);
}

void centreWindow(QWidget *window, const QWidget *over)
{
    QRect area;
    // A hidden `over` gives no place to centre on, so the screen's available area is used instead:
    // the window's own screen, else the primary one.
    if (over && over->isVisible())
        area = over->frameGeometry();
    else if (const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With no screen found the area stays an invalid QRect and the window keeps its place.
    // Example: area 0,0 1920x1080 and a 400x300 window give centres (959,539) and (199,149), so it
    // moves to (760,390).
    if (area.isValid())
        window->move(area.center() - window->rect().center());
}

} // namespace kv512
