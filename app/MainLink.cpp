/*
 * Builds the link chain in order: the D2xx driver, the UsbLink over it, the DeviceSession over the
 * link and the DeviceSelection over the session and driver, each holding a reference to what came
 * before. The remembered device serial and the auto-reconnect flag are read from the station
 * settings at construction and written back whenever the selection remembers a choice or the menu
 * item is toggled. windowsCreated wires the Connect, Disconnect and Stop buttons and the link
 * menu, and reported executed lines are marked in ProgramView.
 */
#include "app/MainLink.h"

#include "app/Main.h"
#include "app/Wyborurzadzenia.h"
#include "common/StationSettings.h"
#include "device/DeviceSelection.h"
#include "device/DeviceSession.h"
#include "link/LinuxSerialD2xx.h"
#include "link/ListingSelection.h"
#include "link/UsbLink.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace kv512 {

// A null driver is replaced by LinuxSerialD2xx; the members after it are initialised in
// declaration order, so each one's dependency already exists.
MainLink::MainLink(TFMain &main, std::unique_ptr<d2xx::D2xx> driver)
    : m_main(main)
    , m_driver(driver ? std::move(driver) : std::make_unique<d2xx::LinuxSerialD2xx>())
    , m_usb(std::make_unique<UsbLink>(main.shell, *m_driver))
    , m_device(std::make_unique<DeviceSession>(*m_usb, main.shell))
    , m_selection(std::make_unique<DeviceSelection>(*m_device, *m_driver, main.shell))
    , m_choice("FWyborUrzadzenia", [this] {
        // The choice window is made on first use; its deviceChosen is received by the window
        // itself, so the connection ends with it.
        auto window = std::make_unique<TFWyborUrzadzenia>();
        QObject::connect(window.get(), &TFWyborUrzadzenia::deviceChosen, window.get(),
                         [this](const d2xx::SerialDeviceInfo &d) { m_selection->choose(d); });
        return window;
    })
{
    const QSettings stored = stationSettings();
    // A missing key yields an empty serial and auto-reconnect off.
    m_selection->setRememberedSerial(stored.value(QLatin1String(DeviceSettingKey)).toString());
    m_selection->setAutoReconnect(stored.value(QLatin1String(AutoReconnectSettingKey), false).toBool());
    QObject::connect(m_selection.get(), &DeviceSelection::choiceRemembered, m_selection.get(), [](const QString &serial) {
        stationSettings().setValue(QLatin1String(DeviceSettingKey), serial);
    });
    // On choiceNeeded the choice window gets the listed indexers together with the remembered
    // serial.
    QObject::connect(m_selection.get(), &DeviceSelection::choiceNeeded, m_selection.get(),
                     [this](const std::vector<d2xx::SerialDeviceInfo> &indexers) {
                         m_choice->showChoice(indexers, m_selection->rememberedSerial());
                     });
    // Inside the poll, after the reply time-out and the program lamp.
    QObject::connect(m_device.get(), &DeviceSession::executedLineReported, &m_main,
                     [this](int line) { selectListingLine(line); });
}

MainLink::~MainLink()
{
    // The link goes before its driver and its host.
    m_choice.reset();
    m_selection.reset();
    m_device.reset();
    m_usb.reset();
}

// listingLineSpan gives the character start and length of the line in the current text; a span of
// start 5 and length 3 anchors the cursor at 5 and moves it to 8, selecting characters 5 to 7.
void MainLink::selectListingLine(int lineIndex)
{
    QPlainTextEdit *view = m_main.ProgramView;
    const auto span = listingLineSpan(view->toPlainText(), lineIndex);
    if (!span) {
        // A line the listing does not have (the indexer runs another
        // program than the one shown): nothing is marked, so an earlier
        // line does not pass for the one being executed.
        QTextCursor cursor = view->textCursor();
        // The view's cursor is reset only when something is selected, so a bare caret is left
        // alone.
        if (cursor.hasSelection()) {
            cursor.clearSelection();
            view->setTextCursor(cursor);
        }
        return;
    }
    QTextCursor cursor(view->document());
    cursor.setPosition(span->start);
    cursor.setPosition(span->start + span->length, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    view->setFocus();
}

void MainLink::windowsCreated()
{
    QObject::connect(m_main.ConnectButton, &QPushButton::clicked, &m_main, [this] { m_selection->ConnectButtonClick(); });
    // Disconnect tells the selection first and then the link.
    QObject::connect(m_main.DisconnectButton, &QPushButton::clicked, &m_main, [this] {
        m_selection->DisconnectButtonClick();
        m_usb->DisconnectButtonClick();
    });

    // The link's settings where the link is: a pop-up menu on "Połącz" and
    // on the link lamp.
    m_linkMenu = new QMenu(&m_main);
    m_linkMenu->setObjectName(QStringLiteral("LinkMenu"));
    QAction *reconnect = m_linkMenu->addAction(QStringLiteral("Łącz ponownie automatycznie"));
    reconnect->setObjectName(QStringLiteral("AutoReconnectItem"));
    reconnect->setCheckable(true);
    reconnect->setChecked(m_selection->autoReconnect());
    // A toggle applies at once and is stored for the next start.
    QObject::connect(reconnect, &QAction::toggled, m_linkMenu, [this](bool on) {
        m_selection->setAutoReconnect(on);
        stationSettings().setValue(QLatin1String(AutoReconnectSettingKey), on);
    });
    QAction *choose = m_linkMenu->addAction(QStringLiteral("Wybierz urządzenie…"));
    choose->setObjectName(QStringLiteral("ChooseDeviceItem"));
    QObject::connect(choose, &QAction::triggered, m_linkMenu, [this] { m_selection->chooseAnew(); });
    // Re-evaluated each time the menu opens: a device can be chosen only while the session is not
    // connected.
    QObject::connect(m_linkMenu, &QMenu::aboutToShow, m_linkMenu,
                     [this, choose] { choose->setEnabled(!m_device->connected()); });
    // Both the button and the lamp open the same menu at the right-click point, mapped from the
    // widget to the screen.
    for (QWidget *w : {static_cast<QWidget *>(m_main.ConnectButton), static_cast<QWidget *>(m_main.led_usb)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(w, &QWidget::customContextMenuRequested, m_linkMenu,
                         [this, w](const QPoint &pos) { m_linkMenu->popup(w->mapToGlobal(pos)); });
    }
    QObject::connect(m_main.StopButton, &QPushButton::clicked, &m_main, [this] { m_usb->StopButtonClick(); });
}

} // namespace kv512
