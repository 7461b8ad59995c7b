#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace kv512 {

// A borderless secondary window that stays on top: its background picture
// `Image1`, the title label `FormCaption` and a close button `CloseButton`
// that hides it. Dragging the background moves the window unless
// `draggable` is false. The window comes up centred on the available desktop
// the first time it is shown and stays where the operator leaves it.
class SkinnedWindow : public QWidget
{
    Q_OBJECT

public:
    SkinnedWindow(const QString &objectName, const QString &caption, int width, int height,
                  bool draggable = true, QWidget *parent = nullptr);

    // The close button under the name and hint a window gives it.
    void setCloseButton(const QString &objectName, const QString &toolTip);

    QLabel *Image1 = nullptr;
    QLabel *FormCaption = nullptr;
    QPushButton *CloseButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

    // For the event filters of windows that Esc hides: true when `event` was
    // Esc pressed in this window (not in a drop-down list's popup, a window
    // of its own) and the window is now hidden.
    bool hideOnEscape(QObject *watched, QEvent *event);

private:
    bool m_placed = false;
};

} // namespace kv512
