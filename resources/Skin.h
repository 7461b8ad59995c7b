#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace kv512 {

// The station's artwork: window backgrounds (":/skin/<window>.svg") and the
// lamp pictures (":/lamps/ID_led_play.svg" ...).
void initSkin();
// Background of a window by its object name, drawn at the given size.
QPixmap skinBackground(const QString &window, int width, int height);
// Lamp picture by its name: "ID_led_play", "ID_led_stop", "ID_led_on", "ID_led_off".
QPixmap lampPicture(const QString &name, int size = 60);
// The station's icon (the one installed for the desktop), drawn at the sizes
// a window manager shows.
QIcon applicationIcon();

} // namespace kv512
