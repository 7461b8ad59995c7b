/*
 * Records what a ShellModel emits, so tests can check what the link asked of the window. Each
 * statusChanged appends its second text to statuses and shifts it into warning2, moving the old
 * warning2 into warning1. Lamp changes set usbLamp or programLamp to a picture name and log it in
 * lampLoads. The remaining signals are appended to events in the order they were emitted. clear()
 * empties only the three lists.
 */
#pragma once

#include "common/ShellModel.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace kv512::test {

// A main window stand-in: a shell model for the link to report to, with the
// two status lines, the lamp pictures and a log of everything else the link
// asked of it.
class RecordingHost
{
public:
    ShellModel shell;
    QStringList statuses;
    // These hold the last two second texts, starting as "...". After "A" and then "B", warning1 is
    // "A" and warning2 is "B".
    QString warning1 = QStringLiteral("...");
    QString warning2 = QStringLiteral("...");
    QString usbLamp = QStringLiteral("ID_led_stop");
    QString programLamp = QStringLiteral("ID_led_stop");
    QStringList lampLoads;
    QStringList events;

    RecordingHost()
    {
        QObject::connect(&shell, &ShellModel::statusChanged, [this](const QString &, const QString &second) {
            statuses << second;
            warning1 = warning2;
            warning2 = second;
        });
        QObject::connect(&shell, &ShellModel::lampChanged, [this](ShellModel::Lamp lamp, bool on) {
            const bool usb = lamp == ShellModel::Lamp::Usb;
            const QString picture = on ? QStringLiteral("ID_led_play") : QStringLiteral("ID_led_stop");
            (usb ? usbLamp : programLamp) = picture;
            // Logged as "led_usb=ID_led_play" or "led_prog=ID_led_stop", in the order the lamps
            // changed.
            lampLoads << QStringLiteral("%1=%2").arg(usb ? "led_usb" : "led_prog", picture);
        });
        QObject::connect(&shell, &ShellModel::controlButtonsVisibleChanged, [this](bool visible) {
            events << (visible ? QStringLiteral("ShowControlButtons") : QStringLiteral("HideControlButtons"));
        });
        QObject::connect(&shell, &ShellModel::windowsLockedChanged, [this](bool locked) {
            events << (locked ? QStringLiteral("DisableWindows") : QStringLiteral("EnableWindows"));
        });
        QObject::connect(&shell, &ShellModel::windowHideRequested, [this](ShellModel::Window window) {
            // The array is indexed by ShellModel::Window's integer value, so its order must follow
            // the enum's values.
            static const char *names[] = {"FPodgladSilniki", "FPodgladWejscia", "FKompilacja", "FLog", "FSterowanie",
                                          "FWyjscia", "FParametrLiczbowy", "FPass", "FInfo"};
            events << QStringLiteral("hide %1").arg(names[int(window)]);
        });
        QObject::connect(&shell, &ShellModel::viewTimersStopRequested,
                         [this] { events << QStringLiteral("stopViewTimers"); });
    }

    // Leaves the warnings and lamp pictures as they are, so a test can check the state carried
    // over from earlier steps.
    void clear()
    {
        statuses.clear();
        lampLoads.clear();
        events.clear();
    }
};

} // namespace kv512::test
