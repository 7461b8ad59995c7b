#include "app/MainLink.h"

#include "app/Main.h"
#include "device/DeviceSession.h"
#include "link/LinkHost.h"
#include "link/LinuxSerialD2xx.h"
#include "link/ListingSelection.h"
#include "link/UsbLink.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace kv512 {

class MainLink::Host : public LinkHost
{
public:
    explicit Host(TFMain &main) : m_main(main) {}

    void selectListingLine(int lineIndex) override
    {
        QPlainTextEdit *view = m_main.ProgramView;
        const auto span = listingLineSpan(view->toPlainText(), lineIndex);
        if (!span) {
            // A line the listing does not have (the indexer runs another
            // program than the one shown): nothing is marked, so an earlier
            // line does not pass for the one being executed.
            QTextCursor cursor = view->textCursor();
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

private:
    TFMain &m_main;
};

MainLink::MainLink(TFMain &main, std::unique_ptr<d2xx::D2xx> driver)
    : m_main(main)
    , m_driver(driver ? std::move(driver) : std::make_unique<d2xx::LinuxSerialD2xx>())
    , m_host(std::make_unique<Host>(main))
    , m_usb(std::make_unique<UsbLink>(main.shell, *m_host, *m_driver))
    , m_device(std::make_unique<DeviceSession>(*m_usb, main.shell))
{
}

MainLink::~MainLink()
{
    // The link goes before its driver and its host.
    m_device.reset();
    m_usb.reset();
}

void MainLink::windowsCreated()
{
    QObject::connect(m_main.ConnectButton, &QPushButton::clicked, &m_main, [this] { m_device->ConnectButtonClick(); });
    QObject::connect(m_main.DisconnectButton, &QPushButton::clicked, &m_main, [this] { m_usb->DisconnectButtonClick(); });
    QObject::connect(m_main.StopButton, &QPushButton::clicked, &m_main, [this] { m_usb->StopButtonClick(); });
}

} // namespace kv512
