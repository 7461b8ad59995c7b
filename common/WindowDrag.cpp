/*
 * An event filter on the handle widget moves `window` on a left drag. It first offers the move to
 * the window system. If that is refused, it tracks the offset and moves the window on each mouse
 * move itself.
 */
#include "common/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kv512 {

WindowDrag::WindowDrag(QWidget *handle, QWidget *window)
    : QObject(handle)
    , m_window(window)
{
}

WindowDrag *WindowDrag::install(QWidget *handle, QWidget *window)
{
    auto *drag = new WindowDrag(handle, window);
    handle->installEventFilter(drag);
    return drag;
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    // Once the window has been destroyed, the QPointer is null and events pass through untouched.
    if (!m_window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        QWindow *handle = m_window->windowHandle();
        // When the system accepts the move, it drives the drag itself, so later moves are not
        // handled here.
        if (handle && handle->startSystemMove()) {
            m_manual = false;
            return true;
        }
        m_manual = true;
        // The offset keeps the point that was grabbed under the cursor.
        m_offset = mouse->globalPosition().toPoint() - m_window->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_manual) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                m_window->move(mouse->globalPosition().toPoint() - m_offset);
                return true;
            }
            // A move with the button already up means the release was missed, so the hand drag
            // ends here.
            m_manual = false;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_manual && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_manual = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace kv512
