/*
 * Gives the operator's status lines their Polish wording: of() words what the link reports,
 * ofReply() words the acknowledgement of a reply code, and the last three cover a device held
 * elsewhere and the automatic reconnection. Each function builds a fresh QString: fixed text, or
 * fixed text with a number or names put in. DeviceSession's header says that status lines are
 * pushed from there alone, in these words.
 */
#include "device/StatusTexts.h"

#include "protocol/MessageCodes.h"

namespace kv512::statustext {

QString of(LinkReport report, int number)
{
    switch (report) {
    case LinkReport::Opened:
        return QStringLiteral("Połączenie zostało nawiązane poprwanie");
    case LinkReport::LampRelit:
        return QStringLiteral("Połączenie zostało nawiązane poprawnie");
    case LinkReport::NoUsbDevices:
        return QStringLiteral("Nie znaleziono urządzeń USB");
    case LinkReport::Closed:
        return QStringLiteral("Połączenie zostało zakończone");
    case LinkReport::Trying:
        return QStringLiteral("Próba nawiązania połączenia");
    case LinkReport::NotConnected:
        return QStringLiteral("Brak połączenia z urządzeniem");
    case LinkReport::Resending:
        // Only Resending uses `number`, which is put after the dash; a retry counter of 3 gives
        // "Ponowne wysyłanie danych - 3".
        return QStringLiteral("Ponowne wysyłanie danych - ") + QString::number(number);
    case LinkReport::NoAnswer:
        return QStringLiteral("Urządzenie nie odpowiada");
    }
    // Reached only for a value that matches none of the listed reports; the switch has no default,
    // so an enumerator added later and not listed here is left to the compiler to warn about.
    return {};
}

QString ofReply(std::uint8_t code, int motor)
{
    // Puts the motor number between two fixed halves; with motor 2 and MsgSetVmin this gives
    // "Prędkość minimalna dla silnika 2 została ustawiona".
    const auto motorLine = [motor](const char *first, const char *second) {
        return QString::fromUtf8(first) + QString::number(motor) + QString::fromUtf8(second);
    };
    switch (code) {
    case MsgSetOutput:
        return QStringLiteral("Stan wyjść został zaktualizowany");
    case MsgSetMode:
        return motorLine("Tryb pracy dla silnika ", " został ustawiony");
    case MsgSetVmin:
        return motorLine("Prędkość minimalna dla silnika ", " została ustawiona");
    case MsgSetVmax:
        return motorLine("Prędkość maksymalna dla silnika ", " została ustawiona");
    case MsgSetAmax:
        return motorLine("Przyspieszenie maksymalne dla silnika ", " zostało ustawione");
    case MsgSetVdest:
        return motorLine("Prędkość zadana dla silnika ", " została ustawiona");
    // Setting a target position and jogging up or down all acknowledge with the same
    // target-position line.
    case MsgSetXdest:
    case MsgJogUp:
    case MsgJogDown:
        return motorLine("Pozycja zadana dla silnika ", " została ustawiona");
    case MsgLinkReady:
        return QStringLiteral("Połączenie zostało nawiązane poprawnie");
    // Every other code gives an empty string.
    default:
        return {};
    }
}

QString portBusy()
{
    return QStringLiteral("Urządzenie jest używane przez inny program");
}

QString awaitingReturn(const QString &serialNumber)
{
    return QStringLiteral("Oczekiwanie na powrót urządzenia %1").arg(serialNumber);
}

QString linkedAgain(const QString &serialNumber, const QString &port)
{
    // The serial number fills %1 and the port fills %2, in that order.
    return QStringLiteral("Połączenie przywrócone: urządzenie %1, port %2").arg(serialNumber, port);
}

} // namespace kv512::statustext
