#pragma once

#include "link/LinkHost.h"

#include <QStringList>

namespace kv512::test {

// A main window stand-in: keeps the two status lines, the lamp pictures and
// a log of everything else the link asked for.
class RecordingHost : public LinkHost
{
public:
    QStringList statuses;
    QString warning1 = QStringLiteral("...");
    QString warning2 = QStringLiteral("...");
    QString usbLamp = QStringLiteral("ID_led_stop");
    QString programLamp = QStringLiteral("ID_led_stop");
    QStringList lampLoads;
    QStringList events;

    void PushStatus(const QString &message) override
    {
        statuses << message;
        warning1 = warning2;
        warning2 = message;
    }
    void setLampPicture(Lamp lamp, const QString &pictureName) override
    {
        const bool usb = lamp == Lamp::Usb;
        (usb ? usbLamp : programLamp) = pictureName;
        lampLoads << QStringLiteral("%1=%2").arg(usb ? "led_usb" : "led_prog", pictureName);
    }
    void HideControlButtons() override { events << QStringLiteral("HideControlButtons"); }
    void ShowControlButtons() override { events << QStringLiteral("ShowControlButtons"); }
    void EnableWindows() override { events << QStringLiteral("EnableWindows"); }
    void hideWindow(Window window) override
    {
        static const char *names[] = {"FPodgladSilniki", "FPodgladWejscia", "FKompilacja", "FLog", "FSterowanie"};
        events << QStringLiteral("hide %1").arg(names[int(window)]);
    }
    void stopViewTimers() override { events << QStringLiteral("stopViewTimers"); }
    void selectListingLine(int lineIndex) override { events << QStringLiteral("select %1").arg(lineIndex); }

    void clear()
    {
        statuses.clear();
        lampLoads.clear();
        events.clear();
    }
};

} // namespace kv512::test
