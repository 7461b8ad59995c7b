#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace kv512 {

// Lets a borderless window be moved by its background: a left press on the
// handle asks the window manager to start a move, exactly as a title bar
// would; where no window manager runs (startSystemMove refuses) the window
// follows the mouse itself until the button is released. Other buttons do
// nothing.
class WindowDrag : public QObject
{
    Q_OBJECT

public:
    // The filter is owned by `handle`.
    static WindowDrag *install(QWidget *handle, QWidget *window);

    bool isMovingByHand() const { return m_manual; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowDrag(QWidget *handle, QWidget *window);

    QPointer<QWidget> m_window;
    QPoint m_offset;
    bool m_manual = false;
};

} // namespace kv512
