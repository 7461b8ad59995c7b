#pragma once

class QLabel;
class QWidget;

namespace kv512 {

// Makes a window declared in a form a borderless secondary window that
// stays on top, draws its skin into `background` and, unless `draggable` is
// false, moves when the background is dragged. Push buttons get the
// station's look.
void skinFormWindow(QWidget *window, QLabel *background, bool draggable);

// Centres `window` over `over` (the desktop when null).
void centreWindow(QWidget *window, const QWidget *over = nullptr);

} // namespace kv512
