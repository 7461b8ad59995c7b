#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

namespace kv512 {

// The station's artwork: window backgrounds (":/skin/<window>.svg") and the
// lamp pictures (":/lamps/ID_led_play.svg" ...).
void initSkin();
// Makes `background` (a window's bottom-most control covering it) show the
// skin of the window with the given object name. The artwork is drawn
// straight from its vector form whenever a part of the window is painted:
// no window keeps a bitmap of its background, and nothing is drawn before
// the window is shown.
void paintSkin(QWidget *background, const QString &window);
// Lamp picture by its name: "ID_led_play", "ID_led_stop", "ID_led_on",
// "ID_led_off"; drawn once per size and shared.
QPixmap lampPicture(const QString &name, int size = 60);
// The station's icon (the one installed for the desktop), drawn at the sizes
// a window manager shows.
QIcon applicationIcon();

} // namespace kv512
